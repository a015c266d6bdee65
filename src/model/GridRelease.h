#pragma once
// The hook by which a table tells the grid that showed it that it let go of
// it (the link was cleared or the table is being destroyed), so the grid never
// keeps a pointer to a table that may die. The display library installs it.
#include "model/DataFields.h"

TKVRGridBinder& GridReleaser();
