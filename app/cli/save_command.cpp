/*
 * Reads and edits a save from the command line. Parse turns the words into a Request, checking
 * counts and options against the kCommands table and number values by trial parsing.
 * RunSaveCommand then opens the store, for writing or read-only depending on the command, and runs
 * the matching branch. Results go to out and complaints to err, so output can be piped. A Session
 * object closes the store on the way out, and the exit code gathers warnings met along the way.
 */
#include "cli/save_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <string_view>

#include "platform/core/debug.h"
#include "platform/save/save_store.h"
#include "state/save_keys.h"

namespace {

using engine::Currency;
using engine::Save;
using engine::Settings;
using Type = Settings::Type;

// The exit codes described here are the ones RunSaveCommand returns, with 3 being kWriteFailed;
// change them together.
constexpr const char* kUsage =
    "usage: silkfang save COMMAND [--save-dir DIR]\n"
    "  list                                   every stored key, the game's other keys at their defaults, and\n"
    "                                         the balances\n"
    "  get KEY                                print a value (exit 1 when not stored)\n"
    "  set KEY VALUE [--type int|float|string] without --type: int, else float, else string\n"
    "  delete KEY\n"
    "  coins [NAME]                           one balance, or all of them\n"
    "  add NAME AMOUNT [--reason TEXT]        add a signed amount to a balance\n"
    "  ledger [NAME]                          every change of the balances, oldest first\n"
    "list, get, coins and ledger only read: they work on read-only media and while a game runs, and\n"
    "never change or repair a file. set, delete and add may run while a game runs.\n"
    "DIR defaults to $XDG_DATA_HOME/silkfang, else ~/.local/share/silkfang.\n"
    "Exit status: 0 done; 1 get found no such key; 2 bad usage, a value the save cannot hold, or an\n"
    "unusable save folder (nothing was written); 3 the write did not reach the disk, or the save is\n"
    "damaged or holds a value that cannot be read (what can be read is still shown).\n";

// One row of the command table. Parse takes the argument limits and permitted options from it, so
// a new command needs a row in kCommands as well as a branch in RunSaveCommand.
struct CommandShape {
  std::string_view name;
  size_t minArgs, maxArgs;
  const char* argNames;  // for messages
  bool takesType, takesReason;
};

constexpr CommandShape kCommands[] = {
    {"list", 0, 0, "", false, false},         {"get", 1, 1, "KEY", false, false},
    {"set", 2, 2, "KEY VALUE", true, false},  {"delete", 1, 1, "KEY", false, false},
    {"coins", 0, 1, "[NAME]", false, false},  {"add", 2, 2, "NAME AMOUNT", false, true},
    {"ledger", 0, 1, "[NAME]", false, false},
};

// What Parse makes of the words. The optionals tell an option that was not given from one given
// with empty text. shape points into kCommands and stays null when help was asked for, so help
// must be tested before shape is used.
struct Request {
  const CommandShape* shape = nullptr;
  std::vector<std::string> args;
  std::optional<std::string> saveDir, type, reason;
  bool help = false;
};

struct UsageError {
  std::string message;
};

// A leading '+' is allowed ("add coins +50"); from_chars takes only '-'.
bool StripPlus(std::string_view* s) {
  // Text without a plus passes unchanged, even when empty. After a plus is removed another sign is
  // refused, because from_chars would otherwise read "+-5" as -5.
  if (s->empty() || (*s)[0] != '+') return true;
  s->remove_prefix(1);
  return !s->empty() && (*s)[0] != '+' && (*s)[0] != '-';
}

// Nothing may be left over and the value must fit: "12abc", " 12" and "2147483648" all give
// nullopt, while "+50" gives 50.
std::optional<int> ParseInt(std::string_view s) {
  if (!StripPlus(&s)) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<float> ParseFloat(std::string_view s) {
  if (!StripPlus(&s)) return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also understands "inf" and "nan", so the finite test is needed to keep them out.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A number that the save could only hold as something else: a whole number past the int range,
// or a number past the float range. Stored as it is, it would read back as another value.
std::optional<std::string> UnholdableNumber(std::string_view text) {
  std::string_view s = text;
  if (!StripPlus(&s)) return std::nullopt;
  double d = 0;
  // Reading as a double tells numbers from plain text. For a number too large even for a double,
  // such as "1e999", from_chars still moves end past it and sets ec, so it is not mistaken for
  // text.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (end != s.data() + s.size() || s.empty()) return std::nullopt;  // not a number: text
  // Only digits and minus signs make a whole number. "3000000000" is whole and fails ParseInt, so
  // it is reported; "1e10" is not whole and fits a float, so it passes.
  const bool whole = s.find_first_not_of("-0123456789") == std::string_view::npos;
  if (whole && !ParseInt(text))
    return "\"" + std::string(text) + "\" is a whole number outside the int range (-2147483648 to 2147483647)";
  // "1e39" is finite as a double but too large for a float, so it is reported. "inf" parses
  // without an error yet is not finite, so it is not reported and can be stored as text.
  if (!whole && !ParseFloat(text) && (ec == std::errc::result_out_of_range || std::isfinite(d)))
    return "\"" + std::string(text) + "\" is outside the float range";
  return std::nullopt;
}

// Without a precision, to_chars writes the shortest text that reads back as the same float, so
// 0.1f becomes "0.1". It adds no terminating zero, hence the string is built from the pointer
// pair.
std::string FloatText(float f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, res.ptr);
}

const char* TypeName(Type t) {
  switch (t) {
    case Type::Int: return "int";
    case Type::Float: return "float";
    default: return "string";
  }
}

// A string as one printable line: quoted, with quotes, backslashes and control bytes escaped.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and count as
  // control bytes. This way UTF-8 text passes through unchanged, while byte 1 becomes \x01.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string Shown(Type type, std::string_view value) {
  return type == Type::String ? Quote(value) : std::string(value);
}

// Returns an error, or nullopt when req can be used. nullopt also covers a request for help, in
// which case the command and its arguments have not been checked.
std::optional<UsageError> Parse(const std::vector<std::string>& words, Request* req) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Only words starting with two dashes can be options, so the amount in "add coins -50" is
    // taken as an argument. After a bare "--" even words with two dashes are arguments.
    if (optionsEnded || w.size() < 2 || w.compare(0, 2, "--") != 0) {
      positional.push_back(w);
      continue;
    }
    if (w == "--") {
      optionsEnded = true;
      continue;
    }
    // The loop goes on after this, so an unknown option elsewhere is still an error, but help
    // needs no command.
    if (w == "--help") {
      req->help = true;
      continue;
    }
    std::string name = w, value;
    bool hasValue = false;
    // Splitting at the first '=' keeps later ones in the value: "--reason=a=b" gives "a=b".
    if (size_t eq = w.find('='); eq != std::string::npos) {
      name = w.substr(0, eq);
      value = w.substr(eq + 1);
      hasValue = true;
    }
    // Points at the field to fill, so the three options share the value handling below. A repeated
    // option overwrites the earlier value.
    std::optional<std::string>* slot = name == "--save-dir" ? &req->saveDir
                                       : name == "--type"   ? &req->type
                                       : name == "--reason" ? &req->reason
                                                            : nullptr;
    if (!slot) return UsageError{"unknown option " + name};
    if (!hasValue) {
      if (i + 1 >= words.size()) return UsageError{name + " needs a value"};
      // The next word is taken whatever it looks like, even one that starts with dashes.
      value = words[++i];
    }
    *slot = value;
  }
  if (req->help) return std::nullopt;
  if (positional.empty()) return UsageError{"no command given; use list, get, set, delete, coins, add or ledger"};

  for (const CommandShape& shape : kCommands)
    if (shape.name == positional[0]) req->shape = &shape;
  if (!req->shape)
    return UsageError{"unknown command \"" + positional[0] + "\"; use list, get, set, delete, coins, add or ledger"};
  const CommandShape& shape = *req->shape;
  req->args.assign(positional.begin() + 1, positional.end());
  const std::string expects = std::string(shape.name) + (*shape.argNames ? " " : "") + shape.argNames;
  if (req->args.size() < shape.minArgs) return UsageError{"missing arguments; expected: " + expects};
  if (req->args.size() > shape.maxArgs) return UsageError{"too many arguments; expected: " + expects};
  if (req->type && !shape.takesType) return UsageError{"--type applies only to set"};
  if (req->reason && !shape.takesReason) return UsageError{"--reason applies only to add"};
  if (req->saveDir && req->saveDir->empty()) return UsageError{"--save-dir needs a folder"};
  // minArgs above 0 guarantees that args[0] exists, because the count was checked above.
  if (shape.minArgs > 0 && req->args[0].empty()) return UsageError{"the key or currency name must not be empty"};

  if (shape.name == "set") {
    if (req->type && *req->type != "int" && *req->type != "float" && *req->type != "string")
      return UsageError{"bad --type \"" + *req->type + "\"; use int, float or string"};
    const std::string& v = req->args[1];
    // Comparing the optional with a string is false when --type was not given, so these two checks
    // apply only to an explicit type.
    if (req->type == "int" && !ParseInt(v)) return UsageError{"bad number \"" + v + "\" for --type int"};
    if (req->type == "float" && !ParseFloat(v)) return UsageError{"bad number \"" + v + "\" for --type float"};
    // Without --type an oversized number would be stored as something else: "3000000000" would
    // turn into a rounded float. It is refused, and --type string remains as the way to keep the
    // digits.
    if (!req->type)
      if (std::optional<std::string> why = UnholdableNumber(v))
        return UsageError{*why + "; the save would hold another value; pass --type string to keep it as text"};
  }
  // This check is what lets RunSaveCommand dereference ParseInt of the same argument without
  // testing it.
  if (shape.name == "add" && !ParseInt(req->args[1]))
    return UsageError{"bad amount \"" + req->args[1] + "\"; give a whole number within the int range"};
  return std::nullopt;
}

// Turns the debug log's echo off while the tool reports through its own streams, and closes the
// store at the end, whatever the exit path.
struct Session {
  Session() { engine::Debug::SetEchoToStderr(false); }
  ~Session() {
    // The store closes before the echo comes back, so anything logged while closing stays off
    // stderr.
    Save::Close();
    engine::Debug::SetEchoToStderr(true);
  }
  // A copy would close the store and restore the echo a second time.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

constexpr int kWriteFailed = 3;  // also: damaged, or a stored value that cannot be read

// Every stored key, the game's known keys that are not stored at their defaults, then the
// balances. Values that cannot be read are shown as stored, with what is wrong. Returns how many
// of those there are.
int List(std::ostream& out) {
  struct Row {
    std::string key, type, shown;
  };
  std::vector<Row> rows;
  int unreadable = 0;
  for (const Settings::Entry& e : Settings::All()) {
    std::string shown = Shown(e.type, e.value);
    if (!e.problem.empty()) {
      ++unreadable;
      const SaveKeys::KeyInfo* info = SaveKeys::Find(e.key);
      // The default is spelled out only if the table knows the key under the type it is stored
      // with; otherwise the message just says there is one.
      shown = "(unreadable: " + e.problem + "; the game reads " +
              (info && info->type == e.type ? "its default, " + Shown(info->type, info->defaultValue)
                                            : std::string("its default")) +
              ")";
    }
    rows.push_back({e.key, TypeName(e.type), shown});
  }
  for (const SaveKeys::KeyInfo& info : SaveKeys::kTable)
    if (!Settings::HasKey(info.key))
      rows.push_back({info.key, TypeName(info.type), "(default " + Shown(info.type, info.defaultValue) + ")"});
  for (const Currency::Entry& b : Currency::All()) {
    // Unreadable balances add to the same count as unreadable settings, so either kind leads to
    // the warning and the exit code in RunSaveCommand.
    if (!b.problem.empty()) ++unreadable;
    rows.push_back({b.currency, "balance",
                    b.problem.empty() ? std::to_string(b.balance)
                                      : "(unreadable: " + b.problem + "; the game reads 0 and adds nothing)"});
  }
  size_t width = 0;
  // The longest key sets the width of the first column, so the rows are gathered before the first
  // is printed. The type column is 7 wide, the length of "balance".
  for (const Row& r : rows) width = std::max(width, r.key.size());
  for (const Row& r : rows)
    out << std::left << std::setw(int(width)) << r.key << "  " << std::setw(7) << r.type << "  " << r.shown << "\n";
  return unreadable;
}

// Returns the exit code: 0 when the value was printed, 1 when the key is not stored, kWriteFailed
// when it is stored but cannot be read. Only the bare value goes to out, without quotes, so a
// shell script can capture it.
int Get(const std::string& key, std::ostream& out, std::ostream& err) {
  const SaveKeys::KeyInfo* info = SaveKeys::Find(key);
  for (const Settings::Entry& e : Settings::All()) {
    if (e.key != key) continue;
    if (!e.problem.empty()) {
      err << "silkfang save: " << Quote(key) << " cannot be read: " << e.problem << "; the game reads its default"
          << (info ? ", " + Shown(info->type, info->defaultValue) : std::string()) << "\n";
      return kWriteFailed;
    }
    out << e.value << "\n";
    return 0;
  }
  err << "silkfang save: " << Quote(key) << " is not stored";
  if (info) err << "; the game reads its default, " << Shown(info->type, info->defaultValue);
  err << "\n";
  return 1;
}

void Set(const Request& req, std::ostream& out, std::ostream& err) {
  const std::string& key = req.args[0];
  const std::string& text = req.args[1];
  const std::optional<int> asInt = ParseInt(text);
  const std::optional<float> asFloat = ParseFloat(text);  // Parse has checked these against --type
  // An explicit --type wins. Otherwise the first reading that fits is used: "5" is stored as an
  // int, "5.0" as a float and "five" as a string.
  const Type type = req.type  ? (*req.type == "int"     ? Type::Int
                                 : *req.type == "float" ? Type::Float
                                                        : Type::String)
                    : asInt   ? Type::Int
                    : asFloat ? Type::Float
                              : Type::String;
  std::string shown;
  if (type == Type::Int) {
    Settings::SetInt(key, *asInt);
    shown = std::to_string(*asInt);
  } else if (type == Type::Float) {
    Settings::SetFloat(key, *asFloat);
    // Shows the float that was handed to the store, not the typed text, so "+0.50" is reported as
    // 0.5.
    shown = FloatText(*asFloat);
  } else {
    Settings::SetString(key, text);
    shown = Quote(text);
  }
  // Says nothing on a failed write; RunSaveCommand asks for the same status straight after and
  // reports it through WriteFailed.
  if (!Save::Status().saving) return;
  out << key << " = " << shown << " (" << TypeName(type) << ")\n";
  // A type the game does not expect is only warned about: the value stays written and the exit
  // code does not change.
  if (const SaveKeys::KeyInfo* info = SaveKeys::Find(key); info && info->type != type)
    err << "silkfang save: warning: the game reads " << Quote(key) << " as " << TypeName(info->type)
        << " and will see its default; pass --type " << TypeName(info->type) << "\n";
}

void Ledger(const std::string& currency, std::ostream& out) {
  for (const engine::LedgerEntry& e : Currency::Ledger(currency)) {
    // A negative amount brings its own minus, so only the plus is added. A change of 50 that
    // leaves 150 at game time 12.5 prints "+50 -> 150 t=12.500".
    out << "#" << e.id << " " << e.wallTime << " " << e.currency << " " << (e.amount >= 0 ? "+" : "") << e.amount
        << " -> " << e.balanceAfter << " t=" << std::fixed << std::setprecision(3) << e.gameTime << std::defaultfloat;
    if (!e.reason.empty()) out << " " << Quote(e.reason);
    out << "\n";
  }
}

// A write that did not reach the disk: the store kept it in memory, and the tool is about to end.
int WriteFailed(const std::string& what, const std::string& dir, std::ostream& err) {
  // The status describes the open store, so callers use this before their Session goes out of
  // scope.
  const engine::SaveStatus st = Save::Status();
  err << "silkfang save: cannot write " << what << " to the save in " << dir << ": " << st.reason << " (" << st.error
      << "); nothing was changed\n";
  return kWriteFailed;
}

}  // namespace

int RunSaveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Request req;
  if (std::optional<UsageError> bad = Parse(args, &req)) {
    err << "silkfang save: " << bad->message << " (silkfang save --help shows the usage)\n";
    return 2;
  }
  if (req.help) {
    out << kUsage;
    return 0;
  }

  const std::string dir = req.saveDir ? *req.saveDir : Save::DefaultDir();
  if (dir.empty()) {
    err << "silkfang save: cannot tell where the save folder is; set HOME or pass --save-dir DIR\n";
    return 2;
  }
  const std::string_view command = req.shape->name;
  const bool writes = command == "set" || command == "add" || command == "delete";
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::path(dir) / "save.db", ec);
  // set and add may start a new save, so they go on without a word. delete has nothing to remove
  // and ends with 0. The reading commands print this note and carry on to the read-only open.
  if (!exists && command != "set" && command != "add") {
    err << "silkfang save: there is no save in " << dir << " yet"
        << (command == "list" ? "; these are the values a new game starts from" : "") << "\n";
    if (command == "delete") return 0;
  }

  // Declared before the store is opened, so each return from here on passes through its destructor
  // and closes the store.
  Session session;
  // Open is called without the lock that GameSession::Start asks for, which lets the tool work
  // beside a running game.
  engine::SaveOpenResult opened = writes ? Save::Open(dir) : Save::OpenReadOnly(dir);
  if (!opened.ok) {
    err << "silkfang save: " << opened.error << "\n";
    // A busy save or a failed open for writing gives 2; a read-only open that fails for another
    // reason gives 3.
    return opened.busy ? 2 : (writes ? 2 : kWriteFailed);
  }
  int code = 0;
  // A damaged file that was moved aside is reported but leaves the code at 0. A recovery without a
  // move sets 3, and the command still runs, so even a successful set then exits with 3.
  if (!opened.movedAsideTo.empty()) {
    err << "silkfang save: the save in " << dir << " could not be read; " << opened.recovered << "; the damaged file"
        << " was moved aside to " << opened.movedAsideTo << "\n";
  } else if (!opened.recovered.empty()) {
    err << "silkfang save: warning: " << opened.recovered << "\n";
    code = kWriteFailed;
  }

  if (command == "list") {
    if (int unreadable = List(out); unreadable > 0) {
      err << "silkfang save: warning: " << unreadable << (unreadable == 1 ? " stored value" : " stored values")
          << " cannot be read; the game reads the defaults shown\n";
      code = kWriteFailed;
    }
  } else if (command == "get") {
    int got = Get(req.args[0], out, err);
    // A failure from Get outranks the code so far; a success still passes on a 3 set by the
    // recovery warning above.
    return got ? got : code;
  } else if (command == "set") {
    Set(req, out, err);
    if (!Save::Status().saving) return WriteFailed(Quote(req.args[0]), dir, err);
  } else if (command == "delete") {
    // Deleting a key that is not stored is no error: it is only mentioned, and the exit code stays
    // as it was.
    if (Settings::HasKey(req.args[0])) {
      Settings::DeleteKey(req.args[0]);
      if (!Save::Status().saving) return WriteFailed("the removal of " + Quote(req.args[0]), dir, err);
      out << "deleted " << req.args[0] << "\n";
    } else {
      out << Quote(req.args[0]) << " was not stored\n";
    }
  } else if (command == "coins") {
    // For a named currency only the number is printed, as in "12", while the full list puts the
    // name in front. A name with no balance prints 0. An unreadable balance sets the exit code but
    // does not stop the others from being shown.
    bool found = false;
    for (const Currency::Entry& b : Currency::All()) {
      if (!req.args.empty() && b.currency != req.args[0]) continue;
      found = true;
      if (!b.problem.empty()) {
        err << "silkfang save: the " << Quote(b.currency) << " balance cannot be read: " << b.problem
            << "; the game reads 0\n";
        code = kWriteFailed;
      } else {
        out << (req.args.empty() ? b.currency + " " : std::string()) << b.balance << "\n";
      }
    }
    if (!req.args.empty() && !found) out << "0\n";
  } else if (command == "add") {
    const engine::CurrencyChange change =
        Currency::Change(req.args[0], *ParseInt(req.args[1]), req.reason.value_or(""));
    // A refused change gives 2, one that did not reach the disk gives 3 through WriteFailed, and a
    // saved one prints the new balance and keeps the code so far.
    switch (change.outcome) {
      case engine::CurrencyChange::Outcome::Refused: err << "silkfang save: " << change.error << "\n"; return 2;
      case engine::CurrencyChange::Outcome::Unsaved:
        return WriteFailed("the " + Quote(req.args[0]) + " balance", dir, err);
      case engine::CurrencyChange::Outcome::Saved: out << req.args[0] << " " << change.balance << "\n"; break;
    }
  } else if (command == "ledger") {
    Ledger(req.args.empty() ? "" : req.args[0], out);
  }
  return code;
}
