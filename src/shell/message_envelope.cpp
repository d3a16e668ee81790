#include "shell/message_envelope.h"

#include "core/utf8.h"
#include "ipc/json_text_reader.h"
#include "ipc/json_writer.h"

namespace brimvale {
namespace {

// The deepest nesting of arrays and objects, looking past string contents.
int max_nesting(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

CallMessage parse_call_message(std::string_view message) {
  CallMessage call;
  if (max_nesting(message) > kMaxMessageNesting) {
    call.error = "Invalid IPC message: nested deeper than " + std::to_string(kMaxMessageNesting) + " levels";
    return call;
  }
  // Our reader copies a long string (a long roast's data points) in runs,
  // where nlohmann's goes character by character; it leaves UTF-8 unchecked,
  // so the whole message is checked as well.
  Result<nlohmann::json> parsed = read_json_text(message);
  if (!parsed || !is_valid_utf8(message)) {
    call.error = "Invalid IPC message: not valid JSON";
    return call;
  }
  nlohmann::json& root = *parsed;
  if (!root.is_object()) {
    call.error = "Invalid IPC message: expected an object with id, cmd and args";
    return call;
  }
  if (auto id = root.find("id"); id != root.end()) call.id_json = to_json_text(*id);
  if (call.id_json == "null") {
    call.error = "Invalid IPC message: missing id";
    return call;
  }
  auto cmd = root.find("cmd");
  if (cmd == root.end() || !cmd->is_string()) {
    call.error = "Invalid IPC message: missing cmd";
    return call;
  }
  call.command = cmd->get<std::string>();
  if (auto args = root.find("args"); args != root.end()) call.args = std::move(*args);
  return call;
}

std::string reply_envelope(std::string_view id_json, CallOutcome outcome) {
  std::string head = "{\"id\":";
  head += id_json;
  head += outcome.ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":";
  if (outcome.json.size() < 4096) {
    head += outcome.json.empty() ? "null" : outcome.json;
    head += '}';
    return head;
  }
  // A large value (an imported log, a big query) is wrapped where it lies:
  // no second buffer of its size to allocate and fault in.
  std::string out = std::move(outcome.json);
  out.reserve(out.size() + head.size() + 1);
  out.insert(0, head);
  out += '}';
  return out;
}

}  // namespace brimvale
