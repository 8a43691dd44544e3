/*
 * Writes the batch surface's output as whole text lines through LineWriter, escaping each text
 * with link::EscapeText. Questions take their end codes from the queued answers in order, and
 * stream readings share the "box:" form of message boxes.
 */
#include "batch/batch_surface.h"

#include <chrono>
#include <string>
#include <thread>

#include "link/script_value.h"

namespace vantel {

void LineWriter::Line(std::string_view line) {
    // The lock covers both the write and the flush, so lines from different threads never
    // interleave.
    std::lock_guard lock(m_mutex);
    m_out << line << '\n';
    m_out.flush();
}

void BatchSurface::MessageBox(const std::wstring& text) { m_out.Line("box: " + link::EscapeText(text)); }

int BatchSurface::RunQuestion(const std::wstring& question, const AnswerCaptions& captions) {
    m_out.Line("question: " + link::EscapeText(question));
    m_out.Line("buttons: " + link::EscapeText(captions[0]) + "|" + link::EscapeText(captions[1]) + "|" +
               link::EscapeText(captions[2]));
    // Each question takes one queued code; with the queue empty, the dialog counts as closed with
    // its close box.
    int code = kQuestionClosed;
    if (!m_answers.empty()) {
        code = m_answers.front();
        m_answers.pop_front();
    }
    // The answer that the end code stands for: the middle and right buttons send 1 and 2,
    // everything else 0.
    const int answer = AnswerOf(code);
    m_out.Line("answer: " + std::to_string(answer));
    return code;
}

bool BatchSurface::ShowStream(const std::wstring&, const std::wstring& text) {
    MessageBox(text);
    return true;
}

void BatchSurface::ShowProgress(const std::wstring& text) { m_out.Line("progress: " + link::EscapeText(text)); }

void BatchSurface::Pause(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace vantel
