#include "bulletins/bulletin_text.h"

#include <algorithm>

namespace vestra {

namespace {

// The frame in code page 437: double lines, single rules inside.
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kDoubleBar = '\xCD';
constexpr char kDoubleSide = '\xBA';
constexpr char kRuleLeft = '\xC7';
constexpr char kRuleRight = '\xB6';
constexpr char kRule = '\xC4';

// The columns between the frame's sides and the blank inside each.
constexpr int kInner = kBulletinWidth - 4;

// The colours, each set whole (attributes reset first), so that every line stands alone.
constexpr std::string_view kFrameColour = "0;1;34";
constexpr std::string_view kTitleColour = "0;1;33";
constexpr std::string_view kHeadColour = "0;1;36";
constexpr std::string_view kRankColour = "0;1;37";
constexpr std::string_view kNameColour = "0;1;32";
constexpr std::string_view kCountColour = "0;1;31";
constexpr std::string_view kUploaderColour = "0;1;35";
constexpr std::string_view kListingColour = "0;36";
constexpr std::string_view kTextColour = "0;37";

struct Piece {
  std::string_view colour;
  std::string text;
};

// A listing's bytes made fit for a bulletin: control bytes would move a caller's cursor.
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& byte : shown) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 32 || value == 127) byte = ' ';
  }
  return shown;
}

std::string Left(std::string_view text, int width) {
  std::string cell = Shown(text.substr(0, static_cast<size_t>(width)));
  cell.append(static_cast<size_t>(width) - cell.size(), ' ');
  return cell;
}

std::string Right(std::string_view text, int width) {
  std::string cell = Shown(text.substr(0, static_cast<size_t>(width)));
  cell.insert(0, static_cast<size_t>(width) - cell.size(), ' ');
  return cell;
}

std::string Centred(std::string_view text, int width) {
  std::string cell = Shown(text.substr(0, static_cast<size_t>(width)));
  const size_t before = (static_cast<size_t>(width) - cell.size()) / 2;
  cell.insert(0, before, ' ');
  cell.append(static_cast<size_t>(width) - cell.size(), ' ');
  return cell;
}

class BulletinWriter {
 public:
  void Edge(char left, char bar, char right) {
    Line({{kFrameColour,
           std::string(1, left) + std::string(kBulletinWidth - 2, bar) + std::string(1, right)}});
  }
  void Top() { Edge(kTopLeft, kDoubleBar, kTopRight); }
  void Rule() { Edge(kRuleLeft, kRule, kRuleRight); }
  void Bottom() { Edge(kBottomLeft, kDoubleBar, kBottomRight); }

  /// A line inside the frame; the pieces fill kInner columns, padded with blanks.
  void Row(std::vector<Piece> pieces) {
    size_t used = 0;
    for (const Piece& piece : pieces) used += piece.text.size();
    if (used < static_cast<size_t>(kInner)) {
      pieces.push_back({kTextColour, std::string(static_cast<size_t>(kInner) - used, ' ')});
    }
    std::vector<Piece> line;
    line.push_back({kFrameColour, std::string(1, kDoubleSide) + " "});
    for (Piece& piece : pieces) line.push_back(std::move(piece));
    line.push_back({kFrameColour, std::string(" ") + kDoubleSide});
    Line(line);
  }
  void Title(std::string_view text) { Row({{kTitleColour, Centred(text, kInner)}}); }

  Bulletin Done() { return {std::move(plain_), std::move(ansi_) + "\x1b[0m"}; }

 private:
  void Line(const std::vector<Piece>& pieces) {
    std::string_view colour;
    for (const Piece& piece : pieces) {
      plain_ += piece.text;
      if (piece.colour != colour && !piece.text.empty()) {
        ansi_ += "\x1b[";
        ansi_ += piece.colour;
        ansi_ += 'm';
        colour = piece.colour;
      }
      ansi_ += piece.text;
    }
    plain_ += "\r\n";
    ansi_ += "\r\n";
  }

  std::string plain_;
  std::string ansi_;
};

std::string Number(long value) { return std::to_string(value); }

const Text& ListingName(const std::vector<Text>& labels, int listing) {
  static const Text kNone;
  if (listing < 0 || static_cast<size_t>(listing) >= labels.size()) return kNone;
  return labels[static_cast<size_t>(listing)];
}

std::string TwoDigits(long value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// A date as MM-DD-YY, whichever way the listing writes it.
std::string ShortDate(const BoardEntry& file) {
  if (file.date_key == 0) return std::string();
  return TwoDigits(file.date_key / 100 % 100) + "-" + TwoDigits(file.date_key % 100) + "-" +
         TwoDigits(file.date_key / 10000 % 100);
}

// The end of a path that fits: as many of its last names as fit whole, or its last name
// cut when that alone is too long. The path's head is what a board's listings share.
Text PathEnd(std::string_view path, size_t width) {
  if (path.size() <= width) return Text(path);
  size_t start = path.size();
  for (size_t at = path.size(); at > 0; --at) {
    if (path[at - 1] != '\\' && path[at - 1] != '/') continue;
    if (path.size() - at > width) break;
    start = at;
  }
  if (start == path.size()) {
    const size_t last = path.find_last_of("\\/");
    start = last == std::string_view::npos ? 0 : last + 1;
  }
  return Text(path.substr(start, width));
}

// Blanks that a cut leaves at the end would make two labels differ that read the same.
Text LabelIn(const BoardListing& listing, size_t width) {
  Text label =
      listing.header.empty() ? PathEnd(listing.path, width) : listing.header.substr(0, width);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

}  // namespace

std::vector<Text> ListingLabels(const std::vector<BoardListing>& listings, size_t width) {
  if (width == 0) width = Text::npos;
  std::vector<Text> labels;
  for (const BoardListing& listing : listings) labels.push_back(LabelIn(listing, width));
  std::vector<bool> numbered(labels.size(), false);
  // A label that was a title may read as a numbered one: numbering goes on until none
  // are alike. The numbered ones differ from each other by their numbers.
  for (bool alike = true; alike;) {
    alike = false;
    std::vector<bool> shared(labels.size(), false);
    for (size_t i = 0; i < labels.size(); ++i) {
      for (size_t j = i + 1; j < labels.size(); ++j) {
        if (labels[i] == labels[j]) shared[i] = shared[j] = true;
      }
    }
    for (size_t i = 0; i < labels.size(); ++i) {
      if (!shared[i] || numbered[i]) continue;
      const Text number = "#" + std::to_string(i + 1) + " ";
      labels[i] = number + LabelIn(listings[i], width - std::min(width, number.size()));
      numbered[i] = true;
      alike = true;
    }
  }
  return labels;
}

int RankedLinesThatFit(std::string_view board_name) {
  constexpr int kPromptRows = 1;
  constexpr int kFrameRows = 6;
  return kScreenRows - kPromptRows - kFrameRows - (board_name.empty() ? 0 : 1);
}

Bulletin TopFilesBulletin(const std::vector<BoardEntry>& files, int top,
                          const std::vector<BoardListing>& listings, std::string_view board_name) {
  const std::vector<Text> labels = ListingLabels(listings, 14);
  // rank 3, name 12, downloads 5, uploader 15, listing 14, description 21; 5 blanks.
  BulletinWriter out;
  out.Top();
  if (!board_name.empty()) out.Title(board_name);
  out.Title("The " + Number(top) + " most downloaded files");
  out.Rule();
  out.Row({{kHeadColour, Right("#", 3) + " " + Left("File", 12) + " " + Right("D/Ls", 5) + " " +
                             Left("Uploader", 15) + " " + Left("Listing", 14) + " " +
                             Left("Description", 21)}});
  out.Rule();
  if (files.empty()) out.Row({{kTextColour, "No file has been downloaded yet."}});
  int rank = 0;
  for (const BoardEntry& file : files) {
    ++rank;
    out.Row({{kRankColour, Right(Number(rank), 3) + " "},
             {kNameColour, Left(file.name, 12) + " "},
             {kCountColour, Right(Number(file.downloads), 5) + " "},
             {kUploaderColour, Left(file.uploader, 15) + " "},
             {kListingColour, Left(ListingName(labels, file.listing), 14) + " "},
             {kTextColour, Left(file.description, 21)}});
  }
  out.Bottom();
  return out.Done();
}

Bulletin NewFilesBulletin(const std::vector<BoardEntry>& files, int days, const ClockReading& today,
                          const std::vector<BoardListing>& listings, std::string_view board_name) {
  const std::vector<Text> labels = ListingLabels(listings, 12);
  // date 8, name 12, downloads 5, uploader 15, listing 12, description 18; 5 blanks.
  BulletinWriter out;
  out.Top();
  if (!board_name.empty()) out.Title(board_name);
  out.Title("New files of the last " + Number(days) + (days == 1 ? " day" : " days") + ", to " +
            TwoDigits(today.month) + "-" + TwoDigits(today.day) + "-" + std::to_string(today.year));
  out.Rule();
  out.Row({{kHeadColour, Left("Date", 8) + " " + Left("File", 12) + " " + Right("D/Ls", 5) + " " +
                             Left("Uploader", 15) + " " + Left("Listing", 12) + " " +
                             Left("Description", 18)}});
  out.Rule();
  if (files.empty()) out.Row({{kTextColour, "No new files."}});
  for (const BoardEntry& file : files) {
    out.Row({{kRankColour, Left(ShortDate(file), 8) + " "},
             {kNameColour, Left(file.name, 12) + " "},
             {kCountColour, Right(Number(file.downloads), 5) + " "},
             {kUploaderColour, Left(file.uploader, 15) + " "},
             {kListingColour, Left(ListingName(labels, file.listing), 12) + " "},
             {kTextColour, Left(file.description, 18)}});
  }
  out.Bottom();
  return out.Done();
}

Bulletin UploadersBulletin(const std::vector<UploaderRank>& uploaders, int top,
                           std::string_view board_name) {
  // rank 3, uploader 30, files 6, downloads 9; the rest blank.
  BulletinWriter out;
  out.Top();
  if (!board_name.empty()) out.Title(board_name);
  out.Title("The " + Number(top) + " top uploaders");
  out.Rule();
  out.Row({{kHeadColour, Right("#", 3) + " " + Left("Uploader", 30) + " " + Right("Files", 6) +
                             " " + Right("D/Ls", 9)}});
  out.Rule();
  if (uploaders.empty()) out.Row({{kTextColour, "No uploads yet."}});
  int rank = 0;
  for (const UploaderRank& uploader : uploaders) {
    ++rank;
    out.Row({{kRankColour, Right(Number(rank), 3) + " "},
             {kUploaderColour, Left(uploader.name, 30) + " "},
             {kNameColour, Right(Number(uploader.files), 6) + " "},
             {kCountColour, Right(Number(uploader.downloads), 9)}});
  }
  out.Bottom();
  return out.Done();
}

}  // namespace vestra
