/*
 * Turns the JSON arguments of the dialog commands into request structs, and a dialog's outcome
 * into its reply. Only a message text is required: without it read_message refuses, naming the
 * command. Every other field that is absent or of the wrong type keeps its default, so
 * read_chooser never fails. Button labels start from defaults chosen by the Question, e.g. ask
 * starts with Yes and No.
 */
#include "dialog_requests.hpp"

namespace morvenline::framework::dialog {

namespace {

using nlohmann::json;

// Absent, non-object and non-string all give nullopt, so {"title": 5} reads as no title.
std::optional<std::string> text_field(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object.at(key).is_string()) {
    return std::nullopt;
  }
  return object.at(key).get<std::string>();
}

// Only a JSON true counts; the string "true" or the number 1 gives false.
bool flag_field(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object.at(key).is_boolean() &&
         object.at(key).get<bool>();
}

}  // namespace

Outcome<MessageRequest> read_message(const json& args, const std::string& command,
                                     Question question) {
  MessageRequest request;
  auto message = text_field(args, "message");
  if (!message) {
    return failure<MessageRequest>("invalid args `message` for command `" + command +
                                   "`: expected a text");
  }
  request.message = *message;
  request.title = text_field(args, "title");
  if (auto kind = text_field(args, "kind")) {
    if (*kind == "warning") request.kind = Kind::kWarning;
    if (*kind == "error") request.kind = Kind::kError;
  }
  switch (question) {
    case Question::kMessage:
      request.ok_label = "OK";
      break;
    case Question::kAsk:
      request.ok_label = "Yes";
      request.cancel_label = "No";
      break;
    case Question::kConfirm:
      request.ok_label = "OK";
      request.cancel_label = "Cancel";
      break;
  }
  if (auto label = text_field(args, "okLabel")) request.ok_label = *label;
  if (auto label = text_field(args, "cancelLabel")) {
    // A plain message ignores cancelLabel and keeps its single button.
    if (question != Question::kMessage) request.cancel_label = *label;
  }
  // An absent defaultButton is nullopt, which compares unequal to "cancel"; a plain message never
  // defaults to cancel.
  request.cancel_is_default =
      question != Question::kMessage && text_field(args, "defaultButton") == "cancel";
  return success(std::move(request));
}

ChooserRequest read_chooser(const json& args, bool saving) {
  // Missing or mistyped options read as an empty object, so every field falls back to its default.
  const json options =
      args.is_object() && args.contains("options") && args.at("options").is_object()
          ? args.at("options")
          : json::object();
  ChooserRequest request;
  request.saving = saving;
  request.directory = !saving && flag_field(options, "directory");
  request.multiple = !saving && flag_field(options, "multiple");
  request.title = text_field(options, "title").value_or(saving ? "Save" : "Open");
  request.default_path = text_field(options, "defaultPath");
  if (options.contains("filters") && options.at("filters").is_array()) {
    for (const json& entry : options.at("filters")) {
      // Entries that are not objects are skipped; a filter keeps an empty name when none is given,
      // and only string extensions are kept.
      if (!entry.is_object()) continue;
      FileFilter filter;
      filter.name = text_field(entry, "name").value_or("");
      if (entry.contains("extensions") && entry.at("extensions").is_array()) {
        for (const json& ext : entry.at("extensions")) {
          if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
        }
      }
      request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

json answer(Question question, bool ok_chosen) {
  return question == Question::kMessage ? json(nullptr) : json(ok_chosen);
}

}  // namespace morvenline::framework::dialog
