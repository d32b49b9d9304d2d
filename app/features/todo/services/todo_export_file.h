#pragma once

// The to-do export file: one JSON object holding `version`, `exportedAt`
// and `todoLists`, the user's lists with their tasks. This is the only
// definition of that envelope; the operators' transfer of lists between
// accounts writes and reads the same one.
//
// Writing turns stored documents into the file; reading takes a file apart
// and checks every value against the stored forms of lists and tasks
// before anything is written, so that a file edited by hand can never put
// a task into the store that its readers would then skip or misread.

#include "platform/docstore/value.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orvello {

inline constexpr qint64 kTodoExportVersion = 1;
// The name a shared export is offered under.
inline const QString kTodoExportSubject = QStringLiteral("todo_export.json");
inline const QString kTodoExportMimeType = QStringLiteral("application/json");
// What an imported list without a name is called.
inline const QString kTodoImportedListName = QStringLiteral("Imported List");

// What a file (or a stored document being exported) fails with; what() is
// the reason, shown to the user after "Import failed: " or "Export failed: ".
class TodoExportFileError : public std::runtime_error {
public:
    explicit TodoExportFileError(const QString& reason)
        : std::runtime_error(reason.toStdString())
    {
    }
};

// A JSON value whose objects keep their keys in the order they were added:
// the file lists its keys in a fixed order, which QJsonObject (sorted)
// cannot give.
struct OrderedJson {
    using Array = std::vector<OrderedJson>;
    using Object = std::vector<std::pair<QString, OrderedJson>>;
    enum class Kind { null, boolean, integer, number, text, array, object };

    OrderedJson() = default;
    OrderedJson(bool b)
        : kind(Kind::boolean)
        , boolean(b)
    {
    }
    OrderedJson(qint64 n)
        : kind(Kind::integer)
        , integer(n)
    {
    }
    OrderedJson(double d)
        : kind(Kind::number)
        , number(d)
    {
    }
    OrderedJson(QString t)
        : kind(Kind::text)
        , text(std::move(t))
    {
    }
    OrderedJson(Array a)
        : kind(Kind::array)
        , array(std::move(a))
    {
    }
    OrderedJson(Object o)
        : kind(Kind::object)
        , object(std::move(o))
    {
    }
    // A literal would turn into a bool.
    OrderedJson(const char*) = delete;

    bool isNull() const { return kind == Kind::null; }

    Kind kind = Kind::null;
    bool boolean = false;
    qint64 integer = 0;
    double number = 0;
    QString text;
    Array array;
    Object object;
};

// UTF-8, two spaces per level; a double that is not finite is written as
// null, since JSON has no form for it.
QByteArray encodeOrderedJson(const OrderedJson& json);

// ---- Dates

// "2025-03-06T09:15:02.123Z": UTC, three fraction digits, six when the
// microseconds are not zero.
QString todoExportUtcText(const docstore::Timestamp& moment);
// The same moment on this machine's clock, without a zone designator.
QString todoExportLocalText(const docstore::Timestamp& moment);
// The forms the two above write, with or without a zone designator (a UTC
// "Z" or an offset such as "+02:00") and with 0 to 9 fraction digits; a
// text without one is local time. None for any other text.
std::optional<docstore::Timestamp> parseTodoExportDate(const QString& text);

// ---- Writing

// One list as stored, with every document of its tasks subcollection.
struct TodoExportSource {
    docstore::Map list;
    std::vector<docstore::Map> tasks;
};

struct TodoExportFile {
    QByteArray json;
    int listCount = 0;
    int taskCount = 0;
};

// The file for `lists` (any order): lists by `sortOrder`, each with its
// tasks that are not deleted, by `sortOrder`. Throws TodoExportFileError
// naming the list and task whose stored value has the wrong kind.
TodoExportFile buildTodoExportFile(std::vector<TodoExportSource> lists, const docstore::Timestamp& exportedAt);

// ---- Reading

// The `todoLists` array of a file. Throws TodoExportFileError when the text
// is not JSON, its top level is not an object, it has no `todoLists` key
// ("Not a valid export file — missing "todoLists" key.") or that key is
// not an array. Nothing inside the array is checked yet.
QJsonArray readTodoExportFile(const QByteArray& bytes);

// What the preview shows of one element: its name ("Untitled" without
// one) and the length of its `tasks` array (0 when it is not an array).
QString todoPreviewListName(const QJsonValue& element);
int todoPreviewTaskCount(const QJsonValue& element);

// One element of `todoLists`, checked, as the documents to write: the
// list's own keys (`name`, `description`, `colorValue`) and each task's
// full document, `createdAt` the server's time.
struct TodoImportList {
    QString name;
    docstore::Map list;
    std::vector<docstore::Map> tasks;
};

// Checks element `index` (from 0) of `todoLists` against the stored forms
// and throws TodoExportFileError naming the list, and the task, whose
// value does not fit.
TodoImportList checkTodoImportList(const QJsonValue& element, int index);

// The list document an import writes: the user owns it alone, after the
// lists they had.
docstore::Map todoImportListDocument(const TodoImportList& list, const QString& userId, qint64 sortOrder);

} // namespace orvello
