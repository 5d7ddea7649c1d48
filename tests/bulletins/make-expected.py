#!/usr/bin/env python3
# The bulletins of the test board, as typed by hand; writes expected/ in code page 437
# with CR LF. Every line is checked to be 79 columns wide and to hold its columns where
# the layout puts them, so that a slip of the typing shows here, not as a failed test.
import os

TOPFILES = """\
╔═════════════════════════════════════════════════════════════════════════════╗
║                        The 18 most downloaded files                         ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   # File          D/Ls Uploader        Listing        Description           ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   1 BETA.ZIP         7                 Games and Fun  Outside the window, n ║
║   2 ALPHA.ZIP        5 ANN SMITH       Games and Fun  First file, inside th ║
║   3 GAMMA.ZIP        5 BOB JONES       Games and Fun  A tie, été <&> with A ║
║   4 ZETA.ZIP         2 ANN SMITH       upload\\dir2    Just inside a 14-day  ║
╚═════════════════════════════════════════════════════════════════════════════╝
"""

NEWFILES = """\
╔═════════════════════════════════════════════════════════════════════════════╗
║                New files of the last 14 days, to 01-04-2027                 ║
╟─────────────────────────────────────────────────────────────────────────────╢
║ Date     File          D/Ls Uploader        Listing      Description        ║
╟─────────────────────────────────────────────────────────────────────────────╢
║ 01-04-27 DELTA.ZIP        0                 Games and Fu New today, no note ║
║ 01-02-27 GAMMA.ZIP        5 BOB JONES       Games and Fu A tie, été <&> wit ║
║ 12-31-26 ODD.ZIP          0 CAL             Games and Fu Its note cannot be ║
║ 12-30-26 ALPHA.ZIP        5 ANN SMITH       Games and Fu First file, inside ║
║ 12-22-26 ZETA.ZIP         2 ANN SMITH       upload\\dir2  Just inside a 14-d ║
╚═════════════════════════════════════════════════════════════════════════════╝
"""

UPLOADRS = """\
╔═════════════════════════════════════════════════════════════════════════════╗
║                            The 18 top uploaders                             ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   # Uploader                        Files      D/Ls                         ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   1 ANN SMITH                           2         7                         ║
║   2 BOB JONES                           2         5                         ║
║   3 CAL                                 1         0                         ║
╚═════════════════════════════════════════════════════════════════════════════╝
"""

# The shapes board (shapes/): three listings whose paths share their first 14 characters,
# two titled alike, one untitled; run with --days 20000, so that every dated entry is new.
SHAPES_TOPFILES = """\
╔═════════════════════════════════════════════════════════════════════════════╗
║                        The 18 most downloaded files                         ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   # File          D/Ls Uploader        Listing        Description           ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   1 BETA.ZIP         4 ANN SMITH       #1 BOARD CD VO A game with counts    ║
║   2 GAMMA.ARC        2 BOB JONES       #1 BOARD CD VO Shares a name before  ║
║   3 EPSILON.ZIP      1 CAL             #2 BOARD CD VO Dates at the end, in  ║
╚═════════════════════════════════════════════════════════════════════════════╝
"""

SHAPES_NEWFILES = """\
╔═════════════════════════════════════════════════════════════════════════════╗
║               New files of the last 20000 days, to 01-04-2027               ║
╟─────────────────────────────────────────────────────────────────────────────╢
║ Date     File          D/Ls Uploader        Listing      Description        ║
╟─────────────────────────────────────────────────────────────────────────────╢
║ 01-04-27 OMEGA.ZIP        0 ANN SMITH       gen\\DIR226   New today          ║
║ 01-02-27 DELTA.ZIP        0                 #2 BOARD CD  Disk tools (from t ║
║ 12-31-26 GAMMA.ZIP        0                 #1 BOARD CD  Its last line is n ║
║ 12-30-26 BETA.ZIP         4 ANN SMITH       #1 BOARD CD  A game with counts ║
║ 12-24-26 EPSILON.ZIP      1 CAL             #2 BOARD CD  Dates at the end,  ║
║ 12-22-26 ZETA.ZIP         0                 #2 BOARD CD  Plain              ║
║ 11-15-26 PSI.ZIP          0                 gen\\DIR226   Old                ║
║ 09-21-92 GAMMA.ARC        2 BOB JONES       #1 BOARD CD  Shares a name befo ║
║ 05-10-85 ALPHA.ZIP        0                 #1 BOARD CD  A game in one-digi ║
╚═════════════════════════════════════════════════════════════════════════════╝
"""

SHAPES_UPLOADRS = """\
╔═════════════════════════════════════════════════════════════════════════════╗
║                            The 18 top uploaders                             ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   # Uploader                        Files      D/Ls                         ║
╟─────────────────────────────────────────────────────────────────────────────╢
║   1 ANN SMITH                           2         4                         ║
║   2 BOB JONES                           1         2                         ║
║   3 CAL                                 1         1                         ║
╚═════════════════════════════════════════════════════════════════════════════╝
"""

# UPLOADRS.ANS: the same text, each line's parts in their colours.
E = "\x1b["
FRAME, TITLE, HEAD, RANK, NAME, COUNT, UPLOADER, TEXT = (
    E + "0;1;34m", E + "0;1;33m", E + "0;1;36m", E + "0;1;37m", E + "0;1;32m",
    E + "0;1;31m", E + "0;1;35m", E + "0;37m")
UPLOADRS_ANS = (
    FRAME + "╔═════════════════════════════════════════════════════════════════════════════╗\n" +
    FRAME + "║ " + TITLE + "                           The 18 top uploaders                            " + FRAME + " ║\n" +
    FRAME + "╟─────────────────────────────────────────────────────────────────────────────╢\n" +
    FRAME + "║ " + HEAD + "  # Uploader                        Files      D/Ls" + TEXT + "                        " + FRAME + " ║\n" +
    FRAME + "╟─────────────────────────────────────────────────────────────────────────────╢\n" +
    FRAME + "║ " + RANK + "  1 " + UPLOADER + "ANN SMITH                      " + NAME + "     2 " + COUNT + "        7" + TEXT + "                        " + FRAME + " ║\n" +
    FRAME + "║ " + RANK + "  2 " + UPLOADER + "BOB JONES                      " + NAME + "     2 " + COUNT + "        5" + TEXT + "                        " + FRAME + " ║\n" +
    FRAME + "║ " + RANK + "  3 " + UPLOADER + "CAL                            " + NAME + "     1 " + COUNT + "        0" + TEXT + "                        " + FRAME + " ║\n" +
    FRAME + "╚═════════════════════════════════════════════════════════════════════════════╝\n" +
    E + "0m")

COLUMNS = {
    "TOPFILES": [(2, 5), (6, 18), (19, 24), (25, 40), (41, 55), (56, 77)],
    "NEWFILES": [(2, 10), (11, 23), (24, 29), (30, 45), (46, 58), (59, 77)],
    "UPLOADRS": [(2, 5), (6, 36), (37, 43), (44, 53)],
}


def check(name, text):
    for number, line in enumerate(text.splitlines(), 1):
        assert len(line) == 79, f"{name} line {number}: {len(line)} columns"
        if number >= 6 and line[0] == "║":
            for start, end in COLUMNS[name]:
                # every column ends in a blank or at the frame's blank
                assert line[end] == " ", f"{name} line {number}: column {start}-{end}"


def write(path, text):
    data = text.replace("\n", "\r\n").encode("cp437")
    with open(path, "wb") as out:
        out.write(data)


here = os.path.dirname(os.path.abspath(__file__))
os.makedirs(os.path.join(here, "expected"), exist_ok=True)
for name, text in (("TOPFILES", TOPFILES), ("NEWFILES", NEWFILES), ("UPLOADRS", UPLOADRS)):
    check(name, text)
    write(os.path.join(here, "expected", name + ".TXT"), text)
os.makedirs(os.path.join(here, "expected", "shapes"), exist_ok=True)
for name, text in (("TOPFILES", SHAPES_TOPFILES), ("NEWFILES", SHAPES_NEWFILES),
                   ("UPLOADRS", SHAPES_UPLOADRS)):
    check(name, text)
    write(os.path.join(here, "expected", "shapes", name + ".TXT"), text)
plain = UPLOADRS_ANS
for code in (FRAME, TITLE, HEAD, RANK, NAME, COUNT, UPLOADER, TEXT, E + "0m"):
    plain = plain.replace(code, "")
assert plain == UPLOADRS, "UPLOADRS.ANS is not UPLOADRS.TXT with colours"
write(os.path.join(here, "expected", "UPLOADRS.ANS"), UPLOADRS_ANS)
