/*
 * Runs one Lua script against the serial port and reports how it ended. runLuaScript creates the
 * state, openLibraries builds what the script can reach, and run loads the script, calls it and
 * sorts out the result. The functions in the kelvora table check their arguments first and hand
 * port work to the UI thread through onUi, while reads wait on the session's input. One Runtime,
 * found through the allocator's user data, holds the memory count and the flags that end the
 * script. Waits are followed by checkStop, and the hook covers code that does not wait.
 */
#include "script/LuaScript.h"

#include "comm/SerialControl.h"
#include "script/ScriptSession.h"
#include "transmit/Checksum.h"
#include "transmit/HexParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Lua is built as C++ (liblua5.4-c++): its headers are included as they are,
// without extern "C", and an error unwinds the C++ frames it leaves.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <chrono>
#include <cstdlib>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// How many instructions run between two looks at the stop.
constexpr int kHookCount = 1000;
// A pattern's match is looked for in what came since the last look and this
// much before it, so that a flood costs what it adds, not what waits.
constexpr qsizetype kPatternLookback = 64 * 1024;

// Thrown (as Lua errors) by stop, exit and the memory bound; what ended the
// script is read from the runtime's flags, since a script's pcall may catch
// the error and carry on until the next hook throws it again.
char g_endTag;

// State of one run, shared by the allocator, the hook and the API functions. It keeps references
// to the session and the output, so both must outlive it, and it must itself outlive the Lua
// state, which allocates and frees through it.
struct Runtime {
    Runtime(ScriptSession &s, const ScriptOutput &o, const QString &f)
        : session(s)
        , output(o)
        , file(f)
        , folder(QFileInfo(f).absoluteDir().canonicalPath())
        , limit(size_t(s.options().memoryLimit)) {}
    ScriptSession &session;
    const ScriptOutput &output;
    QString file;   // as given
    QString folder; // canonical
    Clock::time_point start = Clock::now();
    size_t used = 0;
    size_t limit = 0;
    bool overLimit = false;
    bool ending = false; // stop, exit or the bound: every hook throws
    std::optional<int> exitCode;
    int findRef = LUA_NOREF; // string.find as the script began
};

// The allocator's user data is the Runtime given to lua_newstate, so no global is needed to get
// from a state to its run.
Runtime &runtime(lua_State *L) {
    void *ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<Runtime *>(ud);
}

void *allocate(void *ud, void *ptr, size_t osize, size_t nsize) {
    auto &rt = *static_cast<Runtime *>(ud);
    // For a new block Lua passes a kind of object in osize, not a size, so it counts as 0.
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        rt.used -= old;
        return nullptr;
    }
    // Only growth is held against the limit; a shrinking block must not be refused. With a limit
    // of 1000 and 900 used, growing a block from 50 to 200 needs 150 more and fails. The flags
    // stay set even if Lua collects garbage and its next try fits, so the first refusal ends the
    // script.
    if (nsize > old && rt.used + (nsize - old) > rt.limit) {
        rt.overLimit = true;
        rt.ending = true;
        return nullptr;
    }
    void *block = std::realloc(ptr, nsize);
    if (!block)
        return nullptr;
    rt.used = rt.used - old + nsize;
    return block;
}

[[noreturn]] void throwEnd(lua_State *L) {
    // Every instruction from now on, so that a pcall in the script cannot
    // keep it going.
    lua_sethook(
        L, [](lua_State *l, lua_Debug *) { throwEnd(l); }, LUA_MASKCOUNT, 1);
    // A light userdata needs no memory from the allocator, so it can be thrown at the memory bound
    // as well. locateError knows the end of a script by this address.
    lua_pushlightuserdata(L, &g_endTag);
    lua_error(L);
    std::abort(); // lua_error does not return
}

void hook(lua_State *L, lua_Debug *) {
    Runtime &rt = runtime(L);
    // ending is set for a stop too, so that later hooks throw without asking the session again.
    if (rt.ending || rt.session.stopRequested()) {
        rt.ending = true;
        throwEnd(L);
    }
}

// After a wait that a stop cut short.
void checkStop(lua_State *L) {
    if (runtime(L).session.stopRequested()) {
        runtime(L).ending = true;
        throwEnd(L);
    }
}

QByteArray checkBytes(lua_State *L, int index) {
    // The length comes from Lua, so zero bytes within the string are kept. The copy stays valid
    // when the Lua stack changes, and unwinding frees it if a later check raises an error.
    size_t length = 0;
    const char *data = luaL_checklstring(L, index, &length);
    return QByteArray(data, qsizetype(length));
}

void pushBytes(lua_State *L, QByteArrayView bytes) {
    lua_pushlstring(L, bytes.data(), size_t(bytes.size()));
}

Clock::time_point deadlineArg(lua_State *L, int index) {
    const lua_Number ms = luaL_optnumber(L, index, kScriptDefaultTimeoutMs);
    // The comparison is also false for NaN, which is refused here with the negative numbers.
    luaL_argcheck(L, ms >= 0, index, "a timeout is 0 or more milliseconds");
    // The cap keeps the conversion to integer in range, even for math.huge: 1e12 ms become 1e15
    // microseconds, which 64 bits hold. Fractions of a millisecond count: 1.5 gives 1500
    // microseconds.
    return Clock::now() + std::chrono::microseconds(qint64(std::min<lua_Number>(ms, 1e12) * 1000));
}

[[noreturn]] void raise(lua_State *L, const QString &message) {
    const QByteArray text = message.toUtf8();
    // Level 1 is the script code that called the API function, so the message starts with its file
    // and line; locateError takes that prefix off again.
    luaL_where(L, 1);
    pushBytes(L, text);
    lua_concat(L, 2);
    lua_error(L);
    std::abort();
}

QString commErrorText(const CommError &error) {
    static const std::pair<int, const char *> kWhat[] = {
        {CommErrorNumber::InvalidPropertyValue, "invalid port settings"},
        {CommErrorNumber::NoSuchPort, "no such port"},
        {CommErrorNumber::PortAlreadyOpen, "port already open"},
        {CommErrorNumber::PermissionDenied, "permission denied"},
        {CommErrorNumber::SettingRefused, "the device refused the settings"},
        {CommErrorNumber::PortNotOpen, "port not open"},
        {CommErrorNumber::OutputBufferFull, "output buffer full"},
    };
    // Stands for each error number that the table does not list.
    QString what = u"device failure"_s;
    for (const auto &[number, text] : kWhat)
        if (number == error.number)
            what = QString::fromLatin1(text);
    return error.detail.isEmpty() ? what : what + u" ("_s + error.detail + u')';
}

// Runs call on the UI thread; its value, or a Lua error with its message.
QVariant onUi(lua_State *L, std::function<QVariant(SerialControl &)> call) {
    const auto answer = runtime(L).session.onUi([call = std::move(call)](SerialControl &comm) {
        // The exception is turned into text within the call, and the Lua error is raised only
        // after onUi has returned, because L belongs to the script's side. call must not touch L
        // for the same reason.
        try {
            return ScriptSession::Answer{call(comm), {}};
        } catch (const CommError &error) {
            return ScriptSession::Answer{{}, commErrorText(error)};
        }
    });
    // Comes before the answer is looked at, so a stop wins over both a value and an error.
    checkStop(L);
    if (!answer) // the UI side is gone: the program ends
        throwEnd(L);
    if (!answer->error.isEmpty())
        raise(L, answer->error);
    return answer->value;
}

// Writes bytes as one write; while the unsent output would pass its bound,
// waits for room up to the default timeout, and while something else holds
// the line, for as long as it does.
void write(lua_State *L, const QByteArray &bytes) {
    const auto timeout = std::chrono::milliseconds(kScriptDefaultTimeoutMs);
    auto deadline = Clock::now() + timeout;
    const std::function<bool()> busy = runtime(L).session.options().line.busy;
    enum Wait { Written, Full, Busy };
    for (;;) {
        // The look at the line and the write share one call on the UI thread, so nothing else on
        // that thread can take the room or the line between them.
        const QVariant wait = onUi(L, [bytes, busy](SerialControl &comm) {
            if (busy && busy())
                return QVariant(int(Busy));
            // Two cases go straight to setOutput: a closed port, where waiting for room is
            // pointless, and a write larger than the whole bound, for which there would never be
            // enough room.
            if (comm.PortOpen() && comm.OutBufferCount() + bytes.size() > kOutputBound &&
                bytes.size() <= kOutputBound)
                return QVariant(int(Full));
            comm.setOutput(bytes);
            return QVariant(int(Written));
        });
        if (wait.toInt() == Written)
            return;
        // Time spent behind another user of the line does not count: the timeout for a full buffer
        // starts anew with each busy look.
        if (wait.toInt() == Busy)
            deadline = Clock::now() + timeout;
        else if (Clock::now() >= deadline)
            raise(L, u"output buffer full for %1 ms"_s.arg(kScriptDefaultTimeoutMs));
        runtime(L).session.sleepUntil(Clock::now() + std::chrono::milliseconds(1));
        checkStop(L);
    }
}

int apiSend(lua_State *L) {
    write(L, checkBytes(L, 1));
    return 0;
}

int apiSendhex(lua_State *L) {
    const QString text = QString::fromUtf8(checkBytes(L, 1));
    QString digits = text;
    digits.remove(u' ');
    // Each pair is checked before anything is sent, so a mistake near the end sends nothing. For
    // "41 4G" the digits are "414G"; the pair at i = 2 is "4G", reported as byte 2. An odd digit
    // at the end fails as a pair of one.
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const QStringView pair = QStringView(digits).mid(i, 2);
        if (pair.size() < 2 || ConvertHexChr(pair) < 0 || ConvertHexChr(pair.mid(1)) < 0)
            raise(L, u"sendhex: '%1' is not a hex byte (byte %2)"_s.arg(pair).arg(i / 2 + 1));
    }
    QByteArray bytes;
    if (strHexToByteArray(text, bytes) == 0)
        return 0;
    write(L, bytes);
    return 0;
}

int apiSendline(lua_State *L) {
    QByteArray bytes = checkBytes(L, 1);
    size_t length = 0;
    const char *eol = luaL_optlstring(L, 2, "\r\n", &length);
    // Text and line ending are joined first so that they go out as one write.
    bytes.append(eol, qsizetype(length));
    write(L, bytes);
    return 0;
}

bool waitInput(lua_State *L, const ScriptInput::Take &take, Clock::time_point deadline) {
    Runtime &rt = runtime(L);
    const bool taken = rt.session.input().waitFor(take, deadline, rt.session.stopFlag());
    // A stop ends the script here even when take has succeeded; the bytes it took are then
    // dropped.
    checkStop(L);
    return taken;
}

int apiRead(lua_State *L) {
    const lua_Integer n = luaL_checkinteger(L, 1);
    luaL_argcheck(L, n >= 1 && n <= ScriptInput::kKeep, 1, "read takes 1 to 4194304 bytes");
    QByteArray result;
    const bool taken = waitInput(
        L,
        [&](QByteArray &buffer, qsizetype, bool last) {
            // Fewer than n bytes are taken only on the last look, and only if there are some. With
            // n = 10 and 4 bytes waiting, the looks before it return false and the last one hands
            // over the 4; an empty buffer leads to nil.
            if (buffer.size() < n && !(last && !buffer.isEmpty()))
                return false;
            result = buffer.left(qsizetype(std::min<lua_Integer>(n, buffer.size())));
            buffer.remove(0, result.size());
            return true;
        },
        deadlineArg(L, 2));
    if (!taken) {
        lua_pushnil(L);
        return 1;
    }
    pushBytes(L, result);
    return 1;
}

int apiReadline(lua_State *L) {
    QByteArray line;
    const bool taken = waitInput(
        L,
        [&](QByteArray &buffer, qsizetype appended, bool) {
            // Only the appended bytes are searched, since earlier looks found no '\n' in those
            // before them. Without a '\n' nothing is removed, so a partial line stays for the next
            // read.
            const qsizetype end = buffer.indexOf('\n', buffer.size() - appended);
            if (end < 0)
                return false;
            // For "ab\r\n" end is 3: the line is "ab" and 4 bytes leave the buffer. The test for
            // end > 0 covers a buffer that starts with '\n', where there is no byte before it.
            line = buffer.left(end > 0 && buffer.at(end - 1) == '\r' ? end - 1 : end);
            buffer.remove(0, end + 1);
            return true;
        },
        deadlineArg(L, 1));
    if (!taken) {
        lua_pushnil(L);
        return 1;
    }
    pushBytes(L, line);
    return 1;
}

bool hasPatternMagic(QByteArrayView pattern) {
    // A pattern with none of these characters stands for itself, so expect can use a plain byte
    // search.
    for (const char c : pattern)
        if (QByteArrayView("^$*+?.([%-").contains(c))
            return true;
    return false;
}

int apiExpect(lua_State *L) {
    const QByteArray pattern = checkBytes(L, 1);
    const Clock::time_point deadline = deadlineArg(L, 2);
    const bool plain = lua_toboolean(L, 3) || !hasPatternMagic(pattern);
    // '^' ties the match to the first byte string.find is given. The search must then start at the
    // front of the buffer, or the pattern would match at an arbitrary place within it.
    const bool anchored = !plain && pattern.startsWith('^');
    QByteArray match;
    QByteArray before;
    const auto found = [&](QByteArray &buffer, qsizetype at, qsizetype length) {
        // Only what follows the match is copied; a flood before it is not.
        match = buffer.mid(at, length);
        QByteArray rest = buffer.mid(at + length);
        before = std::move(buffer);
        before.truncate(at);
        buffer = std::move(rest);
        return true;
    };
    const bool taken = waitInput(
        L,
        [&](QByteArray &buffer, qsizetype appended, bool) {
            const qsizetype fresh = buffer.size() - appended;
            if (plain) {
                // A match may begin in old bytes and end in new ones. With 10 old bytes and a
                // pattern of 3, the search starts at 8, the first place from which a match can
                // reach a new byte.
                const qsizetype at =
                    buffer.indexOf(pattern, std::max<qsizetype>(0, fresh - pattern.size() + 1));
                return at >= 0 && found(buffer, at, pattern.size());
            }
            const qsizetype from = anchored ? 0 : std::max<qsizetype>(0, fresh - kPatternLookback);
            // string.find as the script began, over the part that may hold a
            // new match.
            lua_rawgeti(L, LUA_REGISTRYINDEX, runtime(L).findRef);
            lua_pushlstring(L, buffer.constData() + from, size_t(buffer.size() - from));
            lua_pushlstring(L, pattern.constData(), size_t(pattern.size()));
            // Asking for two results drops any captures. A malformed pattern raises its error
            // here, which unwinds through the wait.
            lua_call(L, 2, 2);
            if (lua_isnil(L, -2)) {
                lua_pop(L, 2);
                return false;
            }
            const lua_Integer first = lua_tointeger(L, -2);
            const lua_Integer lastByte = lua_tointeger(L, -1);
            lua_pop(L, 2);
            // Lua counts from 1 and includes the last byte: with from = 100, a find of 5 to 8 is
            // offset 104, length 4. An empty match has its last byte one before its first, which
            // gives length 0.
            return found(buffer, from + qsizetype(first) - 1, qsizetype(lastByte - first + 1));
        },
        deadline);
    if (!taken) {
        lua_pushnil(L);
        return 1;
    }
    pushBytes(L, match);
    pushBytes(L, before);
    return 2;
}

int apiSleep(lua_State *L) {
    const lua_Number ms = luaL_checknumber(L, 1);
    luaL_argcheck(L, ms >= 0, 1, "sleep takes 0 or more milliseconds");
    runtime(L).session.sleepUntil(
        Clock::now() + std::chrono::microseconds(qint64(std::min<lua_Number>(ms, 1e12) * 1000)));
    checkStop(L);
    return 0;
}

int apiNow(lua_State *L) {
    const auto elapsed = Clock::now() - runtime(L).start;
    lua_pushnumber(L, std::chrono::duration<lua_Number, std::milli>(elapsed).count());
    return 1;
}

int setLine(lua_State *L, bool dtr) {
    luaL_checkany(L, 1);
    const bool on = lua_toboolean(L, 1);
    const ScriptLineHooks &hooks = runtime(L).session.options().line;
    const QString missing = onUi(L, [&hooks, dtr, on](SerialControl &comm) {
                                // A hook, where one is set, replaces the direct call on the port;
                                // open and close do the same.
                                if (hooks.setLine)
                                    hooks.setLine(dtr, on);
                                else if (dtr)
                                    comm.setDTREnable(on);
                                else
                                    comm.setRTSEnable(on);
                                // The state is read after the change. A non-empty detail travels
                                // back as the value and becomes a Lua error on the script's side.
                                return QVariant(comm.ModemLinesMissing() == LinesMissing::None
                                                    ? QString()
                                                    : comm.modemLinesDetail());
                            }).toString();
    if (!missing.isEmpty())
        raise(L, missing);
    return 0;
}

int apiDtr(lua_State *L) {
    return setLine(L, true);
}

int apiRts(lua_State *L) {
    return setLine(L, false);
}

int apiSendbreak(lua_State *L) {
    const lua_Integer ms = luaL_optinteger(L, 1, kBreakMs);
    luaL_argcheck(L, ms >= 1 && ms <= 60000, 1, "a break lasts 1 to 60000 ms");
    onUi(L, [ms](SerialControl &comm) {
        comm.sendBreak(int(ms));
        return QVariant();
    });
    return 0;
}

int apiModem(lua_State *L) {
    const QVariant lines = onUi(L, [](SerialControl &comm) {
        // onUi turns this exception into a Lua error for the script.
        if (!comm.PortOpen())
            throw CommError{CommErrorNumber::PortNotOpen, {}};
        const ModemLines m = comm.modemLines();
        QVariantMap map;
        const auto put = [&](const QString &name, std::optional<bool> value) {
            // A line without a value is left out of the table, so the script sees nil for it,
            // distinct from false for a line that is off.
            if (value)
                map.insert(name, *value);
        };
        put(u"cts"_s, m.cts);
        put(u"dsr"_s, m.dsr);
        put(u"dcd"_s, m.dcd);
        put(u"ri"_s, m.ri);
        return QVariant(map);
    });
    lua_newtable(L);
    const QVariantMap map = lines.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        lua_pushboolean(L, it.value().toBool());
        lua_setfield(L, -2, it.key().toUtf8().constData());
    }
    return 1;
}

int apiOpen(lua_State *L) {
    const lua_Integer com = luaL_checkinteger(L, 1);
    const QString settings = QString::fromUtf8(luaL_optstring(L, 2, "9600,N,8,1"));
    // Must come before the casts to qint16 below, which hold no more than 32767.
    luaL_argcheck(L, com >= 1 && com <= 32767, 1, "a COM number is 1 or more");
    const ScriptLineHooks &hooks = runtime(L).session.options().line;
    onUi(L, [&hooks, com, settings](SerialControl &comm) {
        if (hooks.open) {
            hooks.open(qint16(com), settings);
            return QVariant();
        }
        // An open port is closed before its number and settings change. If opening then fails, it
        // stays closed.
        if (comm.PortOpen())
            comm.setPortOpen(false);
        comm.setCommPort(qint16(com));
        comm.setSettings(settings);
        comm.setPortOpen(true);
        return QVariant();
    });
    return 0;
}

int apiClose(lua_State *L) {
    const ScriptLineHooks &hooks = runtime(L).session.options().line;
    onUi(L, [&hooks](SerialControl &comm) {
        if (hooks.close)
            hooks.close();
        else if (comm.PortOpen())
            comm.setPortOpen(false);
        return QVariant();
    });
    return 0;
}

int apiIsopen(lua_State *L) {
    lua_pushboolean(
        L, onUi(L, [](SerialControl &comm) { return QVariant(comm.PortOpen()); }).toBool());
    return 1;
}

int apiChecksum(lua_State *L) {
    const QByteArray name = checkBytes(L, 1);
    const QByteArray data = checkBytes(L, 2);
    // Names are matched by checksumFromName; for an unknown one the error lists those that exist.
    // The script gets two results, the checksum as bytes, ready to send, and as a number.
    const std::optional<ChecksumKind> kind = checksumFromName(QLatin1StringView(name));
    if (!kind) {
        QStringList names;
        for (const ChecksumKind k : allChecksumKinds())
            names.append(checksumName(k));
        raise(L, u"checksum: unknown name '%1' (%2)"_s.arg(QString::fromUtf8(name),
                                                           names.join(u", "_s)));
    }
    pushBytes(L, checksumBytes(*kind, data));
    lua_pushinteger(L, lua_Integer(checksumValue(*kind, data)));
    return 2;
}

QString joinedArgs(lua_State *L, int from) {
    QByteArray text;
    const int top = lua_gettop(L);
    for (int i = from; i <= top; ++i) {
        size_t length = 0;
        // luaL_tolstring follows a value's __tostring and leaves its text on the stack. The pop
        // after copying keeps the stack from growing with the number of arguments; top is read
        // before the loop and so counts arguments only.
        const char *piece = luaL_tolstring(L, i, &length);
        if (i > from)
            text += '\t';
        text.append(piece, qsizetype(length));
        lua_pop(L, 1);
    }
    return QString::fromUtf8(text);
}

int apiLog(lua_State *L) {
    runtime(L).output.log(joinedArgs(L, 1));
    return 0;
}

int apiPrint(lua_State *L) {
    runtime(L).output.print(joinedArgs(L, 1));
    return 0;
}

int apiExit(lua_State *L) {
    Runtime &rt = runtime(L);
    // Set before the throw, because run goes by exitCode and not by the error. An argument that is
    // no integer raises an ordinary error instead, with nothing set.
    rt.exitCode = int(luaL_optinteger(L, 1, 0));
    rt.ending = true;
    throwEnd(L);
}

// load, for text chunks only: a binary chunk can break the VM's invariants.
int loadText(lua_State *L) {
    // An env given as nil is not the same as none given.
    const int args = std::max(lua_gettop(L), 3);
    // Fills up to three arguments so that the mode can be overwritten: load(s) becomes load(s,
    // nil, "t"). With a fourth argument the count stays 4 and the env is passed on, even when it
    // is nil.
    lua_settop(L, args);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    // The upvalue is Lua's own load, moved below the arguments for the call. All its results are
    // returned, including nil and a message when the chunk does not compile.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L);
}

bool insideFolder(const QString &path, const QString &folder) {
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // The added '/' makes the match end at a folder name: "/a/bc/x" is not inside "/a/b".
    return path.startsWith(folder + u'/', cs);
}

// io.open within the script's folder (and below it); read-only unless the
// script may write.
int ioOpen(lua_State *L) {
    Runtime &rt = runtime(L);
    const QString name = QString::fromUtf8(checkBytes(L, 1));
    const QByteArray mode = luaL_optstring(L, 2, "r");
    // Any other mode, "r+" included, counts as writing.
    const bool reading = mode == "r" || mode == "rb";
    if (!reading && !rt.session.options().writeFiles)
        raise(L, u"io.open: mode '%1' needs --script-write; scripts read files only"_s.arg(
                     QString::fromUtf8(mode)));
    // A relative name starts from the script's folder, not the working directory; cleanPath
    // resolves ".." by text before the file is looked up.
    const QString path = QDir::cleanPath(QDir(rt.folder).absoluteFilePath(name));
    const QFileInfo info(path);
    // Through the real paths, so that a link cannot lead outside.
    const QString real =
        info.exists() ? info.canonicalFilePath()
                      : QFileInfo(info.absolutePath()).canonicalFilePath() + u'/' + info.fileName();
    if (!insideFolder(real, rt.folder))
        raise(L, u"io.open: '%1' is outside the script's folder %2"_s.arg(name, rt.folder));
    // The script's own arguments are dropped: Lua's io.open gets the real path that was checked
    // above, not the name as given, and its results go back unchanged, nil and message among them.
    lua_settop(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    pushBytes(L, QFile::encodeName(real));
    pushBytes(L, mode);
    lua_call(L, 2, LUA_MULTRET);
    return lua_gettop(L);
}

void openLibraries(lua_State *L) {
    // The base, string, table, math and utf8 libraries are opened whole; each call leaves its
    // module on the stack, hence the pop of 5. The os, package and debug libraries are not opened.
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    lua_pop(L, 5);

    lua_getglobal(L, "string");
    lua_getfield(L, -1, "find");
    // Kept in the registry, so a script that replaces string.find does not change how expect
    // works.
    runtime(L).findRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);

    // Files only through load's text form and io.open below.
    for (const char *name : {"dofile", "loadfile"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, "load");
    lua_pushcclosure(L, loadText, 1);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, apiPrint);
    lua_setglobal(L, "print");

    // The io library itself stays out of the script's reach; its open is
    // the one behind ours.
    luaL_requiref(L, LUA_IOLIBNAME, luaopen_io, 0);
    lua_getfield(L, -1, "open");
    lua_newtable(L);
    // Puts the new table below Lua's open, which then becomes the upvalue of ioOpen. The script's
    // io table holds this one function.
    lua_insert(L, -2);
    lua_pushcclosure(L, ioOpen, 1);
    lua_setfield(L, -2, "open");
    lua_setglobal(L, LUA_IOLIBNAME);
    lua_pop(L, 1);

    static const luaL_Reg api[] = {
        {"send", apiSend},
        {"sendhex", apiSendhex},
        {"sendline", apiSendline},
        {"read", apiRead},
        {"readline", apiReadline},
        {"expect", apiExpect},
        {"sleep", apiSleep},
        {"now", apiNow},
        {"dtr", apiDtr},
        {"rts", apiRts},
        {"sendbreak", apiSendbreak},
        {"modem", apiModem},
        {"open", apiOpen},
        {"close", apiClose},
        {"isopen", apiIsopen},
        {"checksum", apiChecksum},
        {"log", apiLog},
        {"exit", apiExit},
        {nullptr, nullptr},
    };
    luaL_newlib(L, api);
    lua_setglobal(L, "kelvora");
}

// The message handler: where in the script the error is, and what it says.
int locateError(lua_State *L) {
    // The end of a script has no place to report, so its tag passes through unchanged.
    if (lua_touserdata(L, 1) == &g_endTag)
        return 1;
    Runtime &rt = runtime(L);
    // Must be built as the chunk name in run is, or no stack level would match.
    const QByteArray source = '@' + QFile::encodeName(rt.file);
    int line = 0;
    lua_Debug ar;
    // Level 1 is where the error was raised. C functions have no current line and text given to
    // load has, by default, another source, so the walk ends at the innermost line of the script
    // file itself.
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0 && source == ar.source) {
            line = ar.currentline;
            break;
        }
    }
    size_t length = 0;
    const char *text = luaL_tolstring(L, 1, &length);
    QString message = QString::fromUtf8(text, qsizetype(length));
    // The position is given apart; the text leaves it out.
    static const QRegularExpression where(u"^[^\\n]*?:(\\d+): "_s);
    if (const auto m = where.match(message); m.hasMatch()) {
        // The line found on the stack wins over the one in the text: "a.lua:12: boom" becomes
        // "boom" either way, and 12 is used only if the walk found nothing.
        if (line == 0)
            line = m.captured(1).toInt();
        message = message.mid(m.capturedLength());
    }
    lua_newtable(L);
    lua_pushinteger(L, line);
    lua_setfield(L, -2, "line");
    pushBytes(L, message.toUtf8());
    lua_setfield(L, -2, "message");
    return 1;
}

ScriptResult run(lua_State *L, Runtime &rt) {
    ScriptResult result;
    const auto failed = [&](int line, const QString &message) {
        result.end = ScriptEnd::Failed;
        result.exitCode = 1;
        result.failure = ScriptFailure{rt.file, line, message};
        return result;
    };
    // Goes in first, so that it sits at index 1, which lua_pcall below is given as its message
    // handler.
    lua_pushcfunction(L, locateError);
    const QByteArray chunkName = '@' + QFile::encodeName(rt.file);
    QFile script(rt.file);
    if (!script.open(QIODevice::ReadOnly))
        return failed(0, u"cannot read the script: "_s + script.errorString());
    const QByteArray text = script.readAll();
    script.close();
    // The mode "t" refuses precompiled chunks, as loadText does for load.
    if (luaL_loadbufferx(L, text.constData(), size_t(text.size()), chunkName.constData(), "t") !=
        LUA_OK) {
        size_t length = 0;
        const char *error = lua_tolstring(L, -1, &length);
        QString message = QString::fromUtf8(error, qsizetype(length));
        // A syntax error does not pass through locateError, so its position is taken out of the
        // text here.
        static const QRegularExpression where(u"^[^\\n]*?:(\\d+): "_s);
        const auto m = where.match(message);
        return failed(m.hasMatch() ? m.captured(1).toInt() : 0,
                      m.hasMatch() ? message.mid(m.capturedLength()) : message);
    }
    lua_sethook(L, hook, LUA_MASKCOUNT, kHookCount);
    const int status = lua_pcall(L, 0, 0, 1);
    // The flags are asked before status, since a pcall in the script may have caught the error and
    // let it finish with LUA_OK. Their order matters: exit and the memory bound set ending as
    // well, so both must be tested before the plain stop.
    if (rt.exitCode) {
        result.end = ScriptEnd::Exited;
        result.exitCode = *rt.exitCode;
        return result;
    }
    if (rt.overLimit)
        return failed(0, u"stopped: the script uses more than %1 MiB"_s.arg(rt.limit >> 20));
    if (rt.ending || rt.session.stopRequested()) {
        result.end = ScriptEnd::Stopped;
        result.exitCode = 1;
        return result;
    }
    if (status == LUA_OK)
        return result;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "line");
        lua_getfield(L, -2, "message");
        return failed(int(lua_tointeger(L, -2)), QString::fromUtf8(lua_tostring(L, -1)));
    }
    // Some errors arrive without the handler having run, such as Lua's own out of memory when
    // realloc fails; the value is then no table.
    return failed(0, QString::fromUtf8(luaL_tolstring(L, -1, nullptr)));
}

} // namespace

ScriptResult runLuaScript(ScriptSession &session, const QString &file, const ScriptOutput &output) {
    // Declared before the state because lua_close still frees through it.
    Runtime rt(session, output, file);
    lua_State *L = lua_newstate(allocate, &rt);
    // Fails when even the bare state does not fit within the limit.
    if (!L)
        return {ScriptEnd::Failed, 1, ScriptFailure{file, 0, u"cannot start Lua"_s}};
    ScriptResult result;
    // Setting up may itself run out of memory; that ends the script too.
    lua_pushcfunction(L, [](lua_State *l) {
        // Runs inside lua_pcall, since an error outside a protected call would make Lua abort the
        // program.
        openLibraries(l);
        return 0;
    });
    if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        result = {ScriptEnd::Failed, 1,
                  ScriptFailure{file, 0, QString::fromUtf8(lua_tostring(L, -1))}};
    else
        result = run(L, rt);
    // result holds its own copies of the messages, so the strings in the state may go now.
    lua_close(L);
    return result;
}
