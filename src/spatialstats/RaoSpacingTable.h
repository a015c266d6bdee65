#pragma once
// Row-major data of the critical-value table of Rao's spacing test (8 cells a row).
#include <vector>

const std::vector<double>& RaoSpacingTableData();
