#pragma once

// The script tests' check that every statement compiles to the slot form: a test that builds a
// part of a form to run on the node tree fails, unless an ExpectTreeParts scope says it builds
// one on purpose (a form switched off after the compile, a build declined to test the way
// back to the tree). tree_parts_check.cpp installs the check for the whole test program.

namespace slottest {

/// While one stands, parts kept on the tree are expected and not reported.
class ExpectTreeParts {
public:
    ExpectTreeParts();
    ~ExpectTreeParts();
    ExpectTreeParts(const ExpectTreeParts&) = delete;
    ExpectTreeParts& operator=(const ExpectTreeParts&) = delete;
};

}  // namespace slottest
