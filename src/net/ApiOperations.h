// The registry of backend operations: each operation's name and path, one row per operation.
// QZRequestManager's operation methods look their path up here, so the protocol is read in one
// place; the tests walk the same rows.
#pragma once

#include <QString>

#include <vector>

struct ApiOperation {
    const char* name; // the QZRequestManager method
    const char* path; // "" for the operations that send nothing
};

class ApiOperations {
public:
    static const std::vector<ApiOperation>& all();
    // The path of operation `name`; aborts on an unknown name (a programming error).
    static QString pathOf(const char* name);
};
