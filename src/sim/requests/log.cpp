// The controller's log.
#include "sim/requests/log.h"

#include "sim/internal.h"

namespace vantel::sim {

void Log::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const std::int16_t h = job.handle;
    switch (job.call) {
        case CallId::LogAddItem: {
            const StringArray& params = In<CallId::LogAddItem>(job).params();
            const BoolArray& flags = In<CallId::LogAddItem>(job).flags();
            const std::int32_t number =
                model.log.AddItem(desk.Stamp(), In<CallId::LogAddItem>(job).origin(), In<CallId::LogAddItem>(job).module(), In<CallId::LogAddItem>(job).code(), In<CallId::LogAddItem>(job).level(), In<CallId::LogAddItem>(job).text1(), In<CallId::LogAddItem>(job).text2(),
                              In<CallId::LogAddItem>(job).text3(), params, std::vector<bool>(flags.begin(), flags.end()), In<CallId::LogAddItem>(job).marker(),
                              static_cast<std::int32_t>(In<CallId::LogAddItem>(job).logClass()), static_cast<std::int32_t>(In<CallId::LogAddItem>(job).logType()));
            return desk.Finish(h, {std::int64_t{number}});
        }
        case CallId::AddLogEntry:
            model.log.AddEntry(desk.Stamp(), In<CallId::AddLogEntry>(job).origin(), In<CallId::AddLogEntry>(job).module(), In<CallId::AddLogEntry>(job).code(), In<CallId::AddLogEntry>(job).level(), In<CallId::AddLogEntry>(job).text1(), In<CallId::AddLogEntry>(job).text2(), In<CallId::AddLogEntry>(job).text3(),
                           In<CallId::AddLogEntry>(job).extra(), In<CallId::AddLogEntry>(job).marker(), static_cast<std::int32_t>(In<CallId::AddLogEntry>(job).logClass()));
            return desk.Finish(h);
        case CallId::LogOCGetItem: {
            const LogRecord* r = model.log.Find(In<CallId::LogOCGetItem>(job).number());
            if (r == nullptr) return desk.Refuse(job, L"No log record " + std::to_wstring(In<CallId::LogOCGetItem>(job).number()));
            return desk.Finish(h, {std::int64_t{r->number}, Stamped{r->stamp}, std::int64_t{static_cast<std::int32_t>(r->kind)},
                                  r->origin, r->module, std::int64_t{r->code}, std::int64_t{r->level}, r->text1, r->text2,
                                  r->text3, StringArray(r->params), BoolArray(r->flags.begin(), r->flags.end()), r->marker,
                                  std::int64_t{r->logClass}, std::int64_t{r->logType}});
        }
        case CallId::FlushLog: model.log.Flush(desk.Stamp()); return desk.Finish(h);
        case CallId::GetLogHeader: return desk.Finish(h, {StringArray(model.log.Header())});
        case CallId::LogGetConfig: return desk.Finish(h, {std::int64_t{model.log.Config()}});
        case CallId::LogSetConfig:
            if (!model.log.SetConfig(In<CallId::LogSetConfig>(job).config())) {
                return desk.Refuse(job, L"Log configuration " + std::to_wstring(In<CallId::LogSetConfig>(job).config()) + L" is not one the log takes");
            }
            return desk.Finish(h);
        case CallId::GetLogEntries: {
            const auto lines = model.log.Lines(In<CallId::GetLogEntries>(job).first(), In<CallId::GetLogEntries>(job).last());
            if (!lines) {
                return desk.Refuse(job, L"Range " + std::to_wstring(In<CallId::GetLogEntries>(job).first()) + L".." +
                                       std::to_wstring(In<CallId::GetLogEntries>(job).last()) + L" ends before it begins");
            }
            return desk.Finish(h, {StringArray(*lines)});
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
