// Where this installation keeps its udev rule, and how a user puts it to work.
#pragma once

#include <string>

// The folder of the running program ("/usr/bin"); empty when unknown.
std::string ProgramDirectory();

// The rule 70-quorvel.rules as it lies beside a program in `directory`: in a
// build tree (contrib/udev), or in an install tree, the release archive's or
// the package's (../lib/udev/rules.d). Empty when there is none.
std::string FindUdevRule(const std::string& directory);

// What a user who may not open the mouse does with the rule at `rule`
// (found by FindUdevRule, or empty): the commands that install it where
// udev reads it, or that reload it where it is installed already.
std::string UdevRuleAdvice(const std::string& rule);
