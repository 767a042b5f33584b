// The start-up test of the database: the file is there, begins with the
// store signature, opens with the program's password, is intact, and every
// named table opens.
#pragma once

#include "platform/Text.h"

#include <vector>

class TChecker {
public:
  // Tries the tables in list order; the first failure ends the check.
  // Nothing that the check opened stays open. Never raises.
  bool CheckDatabase(const std::vector<AnsiString>& tableNames);
};
