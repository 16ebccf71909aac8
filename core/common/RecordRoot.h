#pragma once

// Recording roots. The param "recorddir" holds ";"-separated absolute folders; the first is the
// current one.
//
//   std::vector<std::string> roots = RecordRootsFromParam(value);   // never empty

#include <string>
#include <vector>

// The default recording root: the user's Videos folder, or the home folder where that does not
// exist. The program never creates it.
std::string DefaultRecordRoot();
// The roots of a "recorddir" value: entries that are not absolute paths (such as the old "C:")
// read as the default root; empty entries and repeats are dropped; an empty list gives the
// default root alone. Trailing "/" are removed (except for "/").
std::vector<std::string> RecordRootsFromParam(const std::string& value);
// The value to store for a list of roots.
std::string RecordRootsToParam(const std::vector<std::string>& roots);
