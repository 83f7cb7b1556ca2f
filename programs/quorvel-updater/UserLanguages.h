// The languages the person reads Windows in, most preferred first.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> UserUiLanguages();
