#include "dbtarget.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QRegularExpression &urlScheme()
{
    static const QRegularExpression scheme(QStringLiteral("^postgres(?:ql)?://"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme;
}

} // namespace

bool isServerUrl(const QString &text)
{
    return urlScheme().match(text).hasMatch();
}

QString DbTarget::displayName() const
{
    if (kind == Kind::Sqlite)
        return path;
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    if (!host.startsWith(QLatin1Char('/')))
        text += host;
    if (port >= 0)
        text += QLatin1Char(':') + QString::number(port);
    text += QLatin1Char('/') + database;
    if (host.startsWith(QLatin1Char('/')))
        text += QStringLiteral("?host=") + host;
    return text;
}

QString DbTarget::identity() const
{
    if (kind == Kind::Sqlite)
        return QFileInfo(path).absoluteFilePath();
    // Built by hand: QUrl drops the "//" of an empty host (a socket folder).
    const bool socket = host.startsWith(QLatin1Char('/'));
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char('@');
    if (!socket)
        text += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    text += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(database));
    QUrlQuery query;
    if (socket)
        query.addQueryItem(QStringLiteral("host"), host);
    if (port >= 0)
        query.addQueryItem(QStringLiteral("port"), QString::number(port));
    QStringList sorted = options;
    sorted.sort();
    for (const QString &option : sorted)
        query.addQueryItem(option.section(QLatin1Char('='), 0, 0), option.section(QLatin1Char('='), 1));
    if (!query.isEmpty())
        text += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    return text;
}

std::optional<DbTarget> parseDbTarget(const QString &text, QString *error)
{
    DbTarget t;
    if (text.trimmed().isEmpty()) {
        *error = QStringLiteral("no database given");
        return std::nullopt;
    }
    if (!isServerUrl(text)) {
        t.kind = DbTarget::Kind::Sqlite;
        t.path = text;
        return t;
    }

    // Messages name the target without its password.
    const QString shown = redactArgument(text);
    // QUrl checks host names; a socket folder as host comes percent-encoded
    // ("%2Frun%2Fpostgresql") and is taken out before.
    static const QRegularExpression encodedHost(QStringLiteral("^([^:/]+://(?:[^@/]*@)?)(%2F[^:/?]*)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString plain = text;
    QString socketFolder;
    const QRegularExpressionMatch m = encodedHost.match(text);
    if (m.hasMatch()) {
        socketFolder = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
        plain.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("localhost"));
    }
    const QUrl url(plain, QUrl::StrictMode);
    if (!url.isValid()) {
        *error = QStringLiteral("'%1' is not a database URL").arg(shown);
        return std::nullopt;
    }
    t.kind = DbTarget::Kind::Postgres;
    t.user = url.userName(QUrl::FullyDecoded);
    t.password = url.password(QUrl::FullyDecoded);
    t.host = socketFolder.isEmpty() ? url.host(QUrl::FullyDecoded) : socketFolder;
    t.port = url.port(-1);
    t.database = url.path(QUrl::FullyDecoded).mid(1);
    if (t.database.isEmpty() || t.database.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("'%1' names no database (postgresql://host/dbname)").arg(shown);
        return std::nullopt;
    }

    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        const QString &key = item.first;
        const QString &value = item.second;
        if (key == QLatin1String("host")) {
            t.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            t.port = value.toInt(&ok);
            if (!ok || t.port <= 0 || t.port > 65535) {
                *error = QStringLiteral("'%1': port wants a number from 1 to 65535").arg(shown);
                return std::nullopt;
            }
        } else if (key == QLatin1String("user")) {
            t.user = value;
        } else if (key == QLatin1String("password")) {
            t.password = value;
        } else if (key == QLatin1String("dbname")) {
            t.database = value;
        } else if (key == QLatin1String("connect_timeout") || key.startsWith(QLatin1String("keepalives"))
                   || key == QLatin1String("tcp_user_timeout")) {
            // The store sets these: a run must not wait longer than its time limit.
            continue;
        } else {
            static const QRegularExpression plainKey(QStringLiteral("^[a-z_]+$"));
            // Qt joins the options with ';' into libpq's "key=value" list.
            if (!plainKey.match(key).hasMatch() || value.contains(QLatin1Char(';'))
                || value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('\''))) {
                *error = QStringLiteral("'%1': unusable connection option '%2'").arg(shown, key);
                return std::nullopt;
            }
            t.options << key + QLatin1Char('=') + value;
        }
    }
    return t;
}

QString redactArgument(const QString &text)
{
    // postgresql://user:SECRET@host and ?password=SECRET / &password=SECRET,
    // wherever they stand in the argument (--db=postgresql://...).
    static const QRegularExpression inAuthority(
        QStringLiteral("(postgres(?:ql)?://[^:@/?#\\s]*:)[^@/?#\\s]*@"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inQuery(QStringLiteral("([?&]password=)[^&#\\s]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(QStringLiteral("postgres"), Qt::CaseInsensitive))
        return text;
    QString out = text;
    out.replace(inAuthority, QStringLiteral("\\1***@"));
    out.replace(inQuery, QStringLiteral("\\1***"));
    return out;
}
