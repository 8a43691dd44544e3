// What the regression runner reports of its cases: a line each on the terminal, and JUnit XML.
#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/coverage.h"

namespace vantel::batch {

struct CaseResult {
    std::string name;
    bool passed = false;
    bool updated = false;  // the expected files were (re)written
    std::string why;       // the first failure, one line
    std::string details;   // the differences (unified diffs) and where the files were kept
    // A run that ended with an unexpected status: the line it gave up at, as it said it on
    // standard error ("NAME.vbs: line 4: expected box ..."); empty when it said none.
    std::string failedLine;
    // A failed case: the last kJournalTail lines of its last run's journal.
    std::string journal;
    Coverage coverage;  // CaseOptions::coverage
    double seconds = 0;
};

// "ok NAME", "updated NAME" or "FAILED NAME: why", then the details; control characters in
// any of them are escaped, line breaks between the details' lines aside.
void Report(const CaseResult& result, std::ostream& out);

// A JUnit report: one test case per result; a failure with its reason and failed line as the
// message, the details as its text, and the end of the journal as the test case's output.
std::string JUnitXml(const std::string& suite, const std::vector<CaseResult>& results);

// Text for XML content and attributes: markup escaped; characters XML cannot hold (control
// characters, broken UTF-8) written as "\xNN".
std::string XmlEscape(std::string_view text);

}  // namespace vantel::batch
