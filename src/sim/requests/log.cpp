// The controller's log.
#include "sim/requests/log.h"

#include "sim/internal.h"

namespace vantel::sim {

void Log::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const std::int16_t h = job.handle;
    switch (job.call) {
        case CallId::LogAddItem: {
            const StringArray& params = Arg<CallId::LogAddItem, 7>(job);
            const BoolArray& flags = Arg<CallId::LogAddItem, 8>(job);
            const std::int32_t number =
                model.log.AddItem(desk.Stamp(), Arg<CallId::LogAddItem, 0>(job), Arg<CallId::LogAddItem, 1>(job), Arg<CallId::LogAddItem, 2>(job), Arg<CallId::LogAddItem, 3>(job), Arg<CallId::LogAddItem, 4>(job), Arg<CallId::LogAddItem, 5>(job),
                              Arg<CallId::LogAddItem, 6>(job), params, std::vector<bool>(flags.begin(), flags.end()), Arg<CallId::LogAddItem, 9>(job),
                              static_cast<std::int32_t>(Arg<CallId::LogAddItem, 10>(job)), static_cast<std::int32_t>(Arg<CallId::LogAddItem, 11>(job)));
            return desk.Finish(h, {std::int64_t{number}});
        }
        case CallId::AddLogEntry:
            model.log.AddEntry(desk.Stamp(), Arg<CallId::AddLogEntry, 0>(job), Arg<CallId::AddLogEntry, 1>(job), Arg<CallId::AddLogEntry, 2>(job), Arg<CallId::AddLogEntry, 3>(job), Arg<CallId::AddLogEntry, 4>(job), Arg<CallId::AddLogEntry, 5>(job), Arg<CallId::AddLogEntry, 6>(job),
                           Arg<CallId::AddLogEntry, 7>(job), Arg<CallId::AddLogEntry, 8>(job), static_cast<std::int32_t>(Arg<CallId::AddLogEntry, 9>(job)));
            return desk.Finish(h);
        case CallId::LogOCGetItem: {
            const LogRecord* r = model.log.Find(Arg<CallId::LogOCGetItem, 0>(job));
            if (r == nullptr) return desk.Refuse(job, L"No log record " + std::to_wstring(Arg<CallId::LogOCGetItem, 0>(job)));
            return desk.Finish(h, {std::int64_t{r->number}, Stamped{r->stamp}, std::int64_t{static_cast<std::int32_t>(r->kind)},
                                  r->origin, r->module, std::int64_t{r->code}, std::int64_t{r->level}, r->text1, r->text2,
                                  r->text3, StringArray(r->params), BoolArray(r->flags.begin(), r->flags.end()), r->marker,
                                  std::int64_t{r->logClass}, std::int64_t{r->logType}});
        }
        case CallId::FlushLog: model.log.Flush(desk.Stamp()); return desk.Finish(h);
        case CallId::GetLogHeader: return desk.Finish(h, {StringArray(model.log.Header())});
        case CallId::LogGetConfig: return desk.Finish(h, {std::int64_t{model.log.Config()}});
        case CallId::LogSetConfig:
            if (!model.log.SetConfig(Arg<CallId::LogSetConfig, 0>(job))) {
                return desk.Refuse(job, L"Log configuration " + std::to_wstring(Arg<CallId::LogSetConfig, 0>(job)) + L" is not one the log takes");
            }
            return desk.Finish(h);
        case CallId::GetLogEntries: {
            const auto lines = model.log.Lines(Arg<CallId::GetLogEntries, 0>(job), Arg<CallId::GetLogEntries, 1>(job));
            if (!lines) {
                return desk.Refuse(job, L"Range " + std::to_wstring(Arg<CallId::GetLogEntries, 0>(job)) + L".." +
                                       std::to_wstring(Arg<CallId::GetLogEntries, 1>(job)) + L" ends before it begins");
            }
            return desk.Finish(h, {StringArray(*lines)});
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
