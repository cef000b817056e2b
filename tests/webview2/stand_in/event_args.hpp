#pragma once
// The arguments of the stand-in's navigation, page-message, new-window, script-dialog and
// process-failure events (engine_kit/event_args.hpp), with the stand-in's own part: a new window
// gives no deferral, and a script dialog's answer lands in a ScriptDialogAnswer the test reads.
#include <memory>
#include <optional>
#include <string>

#include "com_object.hpp"
#include "engine_kit/event_args.hpp"
#include "stand_in_engine.hpp"

namespace morvenline::stand_in {

using engine_kit::ContentLoadingArgs;
using engine_kit::NavigationStartingArgs;
using engine_kit::ProcessFailedArgs;
using engine_kit::WebMessageArgs;
using NewWindowArgs = engine_kit::NewWindowArgs<engine_kit::NoDeferral>;

using engine_kit::NavigationCompletedArgs;
// How a navigation the stand-in does not complete (a handler cancelled it) ends.
inline constexpr COREWEBVIEW2_WEB_ERROR_STATUS navigation_cancelled =
    COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;

// The deferral of a script dialog: each Complete is counted into the dialog's answer.
class DialogDeferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit DialogDeferral(std::shared_ptr<ScriptDialogAnswer> answer)
      : answer_(std::move(answer)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    ++answer_->completions;
    return S_OK;
  }

 private:
  std::shared_ptr<ScriptDialogAnswer> answer_;
};

// Where the backend's answer to a script dialog goes: the ScriptDialogAnswer the test holds.
struct DialogAnswerTo {
  std::shared_ptr<ScriptDialogAnswer> answer;
  void accept() { answer->accepted = true; }
  std::optional<std::string>& result_text() { return answer->result_text; }
  HRESULT take(ICoreWebView2Deferral** deferral, IUnknown*) {
    if (deferral == nullptr) return E_POINTER;
    answer->deferred = true;
    *deferral = new DialogDeferral(answer);
    return S_OK;
  }
};
using ScriptDialogArgs = engine_kit::ScriptDialogArgs<DialogAnswerTo>;

}  // namespace morvenline::stand_in
