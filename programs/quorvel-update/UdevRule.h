// Where this installation keeps its udev rule, and how a user puts it to work.
#pragma once

#include <string>

// The folder of the running program ("/usr/bin"); empty when unknown.
std::string ProgramDirectory();

// The rule 70-quorvel.rules as it lies beside a program in `directory`: in a
// build tree (contrib/udev), or in an install tree, the release archive's or
// the package's (../lib/udev/rules.d). Empty when there is none.
std::string FindUdevRule(const std::string& directory);

// What a user at the seat who may not open the mouse does with the rule at
// `rule` (found by FindUdevRule, or empty): the commands that install it
// where udev reads it, or that reload it where it is installed already.
std::string UdevRuleAdvice(const std::string& rule);

// Whether this process runs in a login over SSH without a seat, where the
// rule's uaccess gives the mouse to nobody it could help: SSH_CONNECTION is
// set, and neither XDG_SEAT nor the logind session ($XDG_SESSION_ID under
// /run/systemd/sessions) names a seat.
bool LoggedInWithoutASeat();

// The rule's alternative for a login without a seat: its line that gives
// the mouse to a group, and the commands that put `user` into the group and
// the line to work.
std::string UdevGroupRuleAdvice(const std::string& user);
