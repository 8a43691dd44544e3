// The controller's log.
#include "sim/requests/log.h"

#include "sim/internal.h"

namespace vantel::sim {

// Each call goes straight to the model's log, stamped with the desk's current time.
void Log::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    switch (job.call) {
        case CallId::LogAddItem: {
            const auto in = In<CallId::LogAddItem>(job);
            const StringArray& params = in.params();
            const BoolArray& flags = in.flags();
            // The record number AddItem assigns is returned to the caller; the BoolArray flags are
            // copied into a std::vector<bool> for it.
            const std::int32_t number =
                model.log.AddItem(desk.Stamp(), in.origin(), in.module(), in.code(), in.level(), in.text1(), in.text2(),
                              in.text3(), params, std::vector<bool>(flags.begin(), flags.end()), in.marker(),
                              static_cast<std::int32_t>(in.logClass()), static_cast<std::int32_t>(in.logType()));
            return desk.Finish(job, {std::int64_t{number}});
        }
        case CallId::AddLogEntry: {
            const auto in = In<CallId::AddLogEntry>(job);
            // Unlike LogAddItem, this call returns no record number to the caller.
            model.log.AddEntry(desk.Stamp(), in.origin(), in.module(), in.code(), in.level(), in.text1(), in.text2(), in.text3(),
                           in.extra(), in.marker(), static_cast<std::int32_t>(in.logClass()));
            return desk.Finish(job);
        }
        case CallId::LogOCGetItem: {
            // Records are looked up by number; an unknown number is refused with that number in
            // the text.
            const LogRecord* r = model.log.Find(In<CallId::LogOCGetItem>(job).number());
            if (r == nullptr) return desk.Refuse(job, L"No log record " + std::to_wstring(In<CallId::LogOCGetItem>(job).number()));
            // The fields come back in record order: number, stamp, kind, origin, module, code,
            // level, three texts, parameters, flags, marker, class and type.
            return desk.Finish(job, {std::int64_t{r->number}, Stamped{r->stamp}, std::int64_t{static_cast<std::int32_t>(r->kind)},
                                  r->origin, r->module, std::int64_t{r->code}, std::int64_t{r->level}, r->text1, r->text2,
                                  r->text3, StringArray(r->params), BoolArray(r->flags.begin(), r->flags.end()), r->marker,
                                  std::int64_t{r->logClass}, std::int64_t{r->logType}});
        }
        case CallId::FlushLog: model.log.Flush(desk.Stamp()); return desk.Finish(job);
        case CallId::GetLogHeader: return desk.Finish(job, {StringArray(model.log.Header())});
        case CallId::LogGetConfig: return desk.Finish(job, {std::int64_t{model.log.Config()}});
        case CallId::LogSetConfig:
            // SetConfig reports whether it takes the value; a false answer becomes the refusal.
            if (!model.log.SetConfig(In<CallId::LogSetConfig>(job).config())) {
                return desk.Refuse(job, L"Log configuration " + std::to_wstring(In<CallId::LogSetConfig>(job).config()) + L" is not one the log takes");
            }
            return desk.Finish(job);
        case CallId::GetLogEntries: {
            const auto in = In<CallId::GetLogEntries>(job);
            const auto lines = model.log.Lines(in.first(), in.last());
            // Lines gives no value when the range ends before it begins, which is the only case
            // refused here.
            if (!lines) {
                return desk.Refuse(job, L"Range " + std::to_wstring(in.first()) + L".." +
                                       std::to_wstring(in.last()) + L" ends before it begins");
            }
            return desk.Finish(job, {StringArray(*lines)});
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
