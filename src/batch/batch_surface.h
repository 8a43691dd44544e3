// The console's window as text: vantel-batch's surface. Every message box and question
// becomes output lines; questions are answered from the script's "answer" lines.
#pragma once
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "jobs/surface.h"

namespace vantel {

// Whole UTF-8 lines to a stream, one writer at a time, each flushed so that they keep
// their order with the error stream.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : m_out(out) {}
    void Line(std::string_view line);

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

// The end code of a question dialog closed with its close box.
inline constexpr int kQuestionClosed = 2;

class BatchSurface final : public ISurface {
public:
    explicit BatchSurface(LineWriter& out) : m_out(out) {}

    // Field n's text, n 1 to 10: the script's lines set it as typing and picking would.
    void SetField(int n, std::wstring text) { m_fields.at(n - 1) = std::move(text); }
    FieldTexts ReadFields() override { return m_fields; }

    // The next question dialog ends with this code (kAnswerLeft to kAnswerRight, or kQuestionClosed).
    void QueueAnswer(int endCode) { m_answers.push_back(endCode); }

    // "box: TEXT"; nobody needs to press OK.
    void MessageBox(const std::wstring& text) override;
    // "question: TEXT", "buttons: C0|C1|C2" and the answer that the end code sends,
    // "answer: K". Without a queued answer the dialog is closed with its close box.
    int RunQuestion(const std::wstring& question, const AnswerCaptions& captions) override;
    void Pause(unsigned ms) override;
    // Every reading is its own "box:" line, at once: scripts print what they always printed.
    bool ShowStream(const std::wstring& source, const std::wstring& text) override;
    void ShowProgress(const std::wstring& text) override;
    // Shows nothing of it: the journal lines say what ran.
    void CommandRan(const CommandRow&) override {}

private:
    LineWriter& m_out;
    FieldTexts m_fields;
    std::deque<int> m_answers;
};

}  // namespace vantel
