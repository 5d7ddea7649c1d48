#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vestra {

/// The name that passwd, text as /etc/passwd holds it (name:password:uid:...), gives user
/// uid: the first line with that number; "" when no line has it.
std::string UserNameIn(std::string_view passwd, uid_t uid);

/// The name of user uid, or its number when the host gives it no name. A statically linked
/// build (the ARM programs) reads /etc/passwd itself: the C library's lookup would need, at
/// run time, the user-lookup libraries of the very release it was linked with. Any other
/// build asks the C library, which also knows users kept elsewhere (LDAP and the like).
std::string NameOfUser(uid_t uid);

}  // namespace vestra
