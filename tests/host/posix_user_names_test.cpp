// The name of a working folder's owner, for the night's 77: a statically linked build (the
// ARM programs) takes it from /etc/passwd itself.

#include "host/posix_user_names.h"

#include <gtest/gtest.h>

#include <string>

namespace vestra {
namespace {

TEST(UserNames, TheFirstLineWithTheNumberNamesTheUser) {
  const std::string passwd =
      "root:x:0:0:root:/root:/bin/bash\n"
      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
      "sysop:x:1000:1000:The Sysop,,,:/home/sysop:/bin/bash\n"
      "again:x:1000:1000::/home/again:/bin/sh\n"
      "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
  EXPECT_EQ(UserNameIn(passwd, 0), "root");
  EXPECT_EQ(UserNameIn(passwd, 1), "daemon");
  EXPECT_EQ(UserNameIn(passwd, 1000), "sysop");
  EXPECT_EQ(UserNameIn(passwd, 65534), "nobody");
  EXPECT_EQ(UserNameIn(passwd, 1001), "");
}

TEST(UserNames, LinesThatNameNoUserOfTheFileArePassedOver) {
  EXPECT_EQ(UserNameIn("", 1000), "");
  // No end of line after the last.
  EXPECT_EQ(UserNameIn("pi:x:1000:1000::/home/pi:/bin/bash", 1000), "pi");
  // CR LF line ends, an empty line, a line cut short, a number that is not all digits or
  // is another's in part, an empty name, NIS's compat lines.
  EXPECT_EQ(UserNameIn("\n"
                       "short:x\n"
                       "cut:x:1000\n"
                       "minus:x:-1000:0::/:/bin/sh\n"
                       "plus:x:+1000:0::/:/bin/sh\n"
                       "longer:x:10000:0::/:/bin/sh\n"
                       "spaced:x: 1000:0::/:/bin/sh\n"
                       ":x:1000:0::/:/bin/sh\n"
                       "+nis:x:1000:0::/:/bin/sh\n"
                       "-nis:x:1000:0::/:/bin/sh\n"
                       "pi:x:1000:1000::/home/pi:/bin/bash\r\n",
                       1000),
            "pi");
  // A number past what a user id holds names no one.
  EXPECT_EQ(UserNameIn("big:x:99999999999999999999:0::/:/bin/sh\n", 0), "");
}

TEST(UserNames, AUserWithoutANameIsNamedByNumber) {
  // No system names a user that far up.
  EXPECT_EQ(NameOfUser(3999999999U), "3999999999");
  EXPECT_EQ(NameOfUser(0), "root");
}

}  // namespace
}  // namespace vestra
