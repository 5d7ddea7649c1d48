#pragma once

// A small reader of the page's HTML, enough to check it: elements with their attributes
// and children, text with its references decoded. It fails (gives nullptr with a reason)
// on a tag that does not close what is open, which the page must never have.

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vestra::testing {

struct HtmlNode {
  std::string tag;  // empty for text
  std::map<std::string, std::string> attributes;
  std::string text;  // for text
  std::vector<std::unique_ptr<HtmlNode>> children;
  HtmlNode* parent = nullptr;

  bool Has(const std::string& name) const { return attributes.count(name) != 0; }
  std::string Attribute(const std::string& name) const {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
  }
  bool HasClass(const std::string& name) const {
    std::string classes = " " + Attribute("class") + " ";
    return classes.find(" " + name + " ") != std::string::npos;
  }
  /// The text of it and everything in it; a <br> gives "\n".
  std::string Text() const {
    if (tag.empty()) return text;
    if (tag == "br") return "\n";
    std::string all;
    for (const auto& child : children) all += child->Text();
    return all;
  }
  /// Every element below it (itself not included) that takes the test, in order.
  template <typename Test>
  std::vector<const HtmlNode*> FindAll(Test test) const {
    std::vector<const HtmlNode*> found;
    for (const auto& child : children) {
      if (child->tag.empty()) continue;
      if (test(*child)) found.push_back(child.get());
      for (const HtmlNode* below : child->FindAll(test)) found.push_back(below);
    }
    return found;
  }
  std::vector<const HtmlNode*> FindTag(const std::string& name) const {
    return FindAll([&](const HtmlNode& node) { return node.tag == name; });
  }
  std::vector<const HtmlNode*> ChildElements(const std::string& name) const {
    std::vector<const HtmlNode*> found;
    for (const auto& child : children) {
      if (child->tag == name) found.push_back(child.get());
    }
    return found;
  }
};

inline std::string DecodeReferences(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    size_t end = text.find(';', i);
    if (end == std::string_view::npos) {
      out += '&';
      continue;
    }
    std::string_view name = text.substr(i + 1, end - i - 1);
    if (name == "amp")
      out += '&';
    else if (name == "lt")
      out += '<';
    else if (name == "gt")
      out += '>';
    else if (name == "quot")
      out += '"';
    else if (name == "#39")
      out += '\'';
    else if (name == "nbsp")
      out += "\xC2\xA0";
    else
      out += "&" + std::string(name) + ";";
    i = end;
  }
  return out;
}

inline bool IsVoidElement(const std::string& tag) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                      "input", "link", "meta", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

/// Elements whose end tag HTML lets be left out, closed by what follows them.
inline bool ClosesByItself(const std::string& tag) {
  return tag == "p" || tag == "li" || tag == "tr" || tag == "td" || tag == "th" || tag == "thead" ||
         tag == "tbody";
}

/// Reads html into a tree under a root without a tag. strict: every element is closed by
/// its own end tag (as the page writes it); otherwise an end tag closes what HTML lets it.
inline std::unique_ptr<HtmlNode> ReadHtml(std::string_view html, std::string* problem,
                                          bool strict = true) {
  auto root = std::make_unique<HtmlNode>();
  root->tag = "#root";
  HtmlNode* open = root.get();
  auto add_text = [&](std::string_view text) {
    if (text.empty()) return;
    auto node = std::make_unique<HtmlNode>();
    node->text = DecodeReferences(text);
    node->parent = open;
    open->children.push_back(std::move(node));
  };
  size_t i = 0;
  while (i < html.size()) {
    size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      add_text(html.substr(i));
      break;
    }
    add_text(html.substr(i, lt - i));
    if (html.compare(lt, 4, "<!--") == 0) {
      size_t end = html.find("-->", lt);
      if (end == std::string_view::npos) return *problem = "comment not closed", nullptr;
      i = end + 3;
      continue;
    }
    if (html.compare(lt, 2, "<!") == 0) {
      size_t end = html.find('>', lt);
      i = end == std::string_view::npos ? html.size() : end + 1;
      continue;
    }
    size_t gt = html.find('>', lt);
    if (gt == std::string_view::npos) return *problem = "tag not closed", nullptr;
    std::string_view inside = html.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (!inside.empty() && inside[0] == '/') {
      std::string name(inside.substr(1));
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      if (!strict) {
        while (open->parent != nullptr && open->tag != name && ClosesByItself(open->tag)) {
          open = open->parent;
        }
      }
      if (open->tag != name) {
        return *problem = "</" + name + "> closes <" + open->tag + ">", nullptr;
      }
      open = open->parent;
      continue;
    }
    auto node = std::make_unique<HtmlNode>();
    size_t at = 0;
    while (at < inside.size() && !std::isspace(static_cast<unsigned char>(inside[at])) &&
           inside[at] != '/') {
      ++at;
    }
    node->tag = std::string(inside.substr(0, at));
    std::transform(node->tag.begin(), node->tag.end(), node->tag.begin(), ::tolower);
    while (at < inside.size()) {
      while (at < inside.size() &&
             (std::isspace(static_cast<unsigned char>(inside[at])) || inside[at] == '/')) {
        ++at;
      }
      if (at >= inside.size()) break;
      size_t name_end = at;
      while (name_end < inside.size() && inside[name_end] != '=' &&
             !std::isspace(static_cast<unsigned char>(inside[name_end]))) {
        ++name_end;
      }
      std::string name(inside.substr(at, name_end - at));
      std::string value;
      at = name_end;
      if (at < inside.size() && inside[at] == '=') {
        ++at;
        if (at < inside.size() && (inside[at] == '"' || inside[at] == '\'')) {
          char quote = inside[at];
          size_t close = inside.find(quote, at + 1);
          if (close == std::string_view::npos) return *problem = "attribute not closed", nullptr;
          value = DecodeReferences(inside.substr(at + 1, close - at - 1));
          at = close + 1;
        } else {
          size_t end = at;
          while (end < inside.size() && !std::isspace(static_cast<unsigned char>(inside[end]))) {
            ++end;
          }
          value = std::string(inside.substr(at, end - at));
          at = end;
        }
      }
      if (node->attributes.count(name) != 0) {
        return *problem = "attribute " + name + " twice in <" + node->tag + ">", nullptr;
      }
      node->attributes[name] = value;
    }
    node->parent = open;
    HtmlNode* element = node.get();
    open->children.push_back(std::move(node));
    if (IsVoidElement(element->tag)) continue;
    if (element->tag == "script" || element->tag == "style") {
      const std::string end_tag = "</" + element->tag + ">";
      size_t end = html.find(end_tag, i);
      if (end == std::string_view::npos) return *problem = end_tag + " missing", nullptr;
      auto text = std::make_unique<HtmlNode>();
      text->text = std::string(html.substr(i, end - i));
      text->parent = element;
      element->children.push_back(std::move(text));
      i = end + end_tag.size();
      continue;
    }
    open = element;
  }
  if (open != root.get() && strict) return *problem = "<" + open->tag + "> never closed", nullptr;
  return root;
}

}  // namespace vestra::testing
