// The results store on real databases: an SQLite file in a temporary folder
// and a PostgreSQL server the test starts itself. Database targets, limits
// files, runs written and read back, sending the spool.

#include "dbreader.h"
#include "freshdatabases.h"
#include "results/dbtarget.h"
#include "results/limitsfile.h"
#include "results/resultstore.h"
#include "results/schema.h"
#include "results/spool.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

RunRecord sampleRun(const QString &serial = QStringLiteral("SN-1"))
{
    RunRecord r;
    r.runId = newRunId();
    r.startedAt = QDateTime::fromMSecsSinceEpoch(1796650987250, Qt::UTC);
    r.endedAt = r.startedAt.addMSecs(1500);
    r.kind = QStringLiteral("test");
    r.station = QStringLiteral("st-1");
    r.serialNumber = serial;
    r.port = QStringLiteral("/dev/pts/3");
    r.toolVersion = QStringLiteral("0.8.5");
    r.command = QStringLiteral("--sim test");
    r.pass = true;
    return r;
}

QVector<MeasurementRow> sampleRows(int n)
{
    QVector<MeasurementRow> rows;
    for (int i = 0; i < n; ++i) {
        MeasurementRow m;
        m.seq = quint32(i + 1);
        m.timeMs = 1796650987250 + i * 10;
        m.distance = quint16(1500 + i % 2);
        m.amplitude = 2000;
        m.ambient = 100;
        m.temperature = i % 2 ? -10 : 40;
        m.driverCurrent = 2;
        rows.append(m);
    }
    return rows;
}

// Runs in the spool, for every database.
int waiting(const Spool &spool)
{
    return DbReader(spool.path()).value(QStringLiteral("SELECT count(*) FROM runs")).toInt();
}

}  // namespace

#define TARGET(kind)                                                                                                   \
    FRESH_TARGET(databases, text, kind)                                                                                \
    QString why;                                                                                                       \
    const std::optional<DbTarget> target = parseDbTarget(text, &why);                                                  \
    QVERIFY2(target, qPrintable(why));

class TstResults : public QObject
{
    Q_OBJECT

    FreshDatabases databases;
    PgServer &pg = databases.server();

private slots:
    void targets_data()
    {
        QTest::addColumn<QString>("text");
        // shown|file|host|port|database|user|password, or "error"
        QTest::addColumn<QString>("target");
        const auto row = [](const char *name, const char *text, const char *target) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(target);
        };
        row("file", "results/line.sqlite", "results/line.sqlite|results/line.sqlite||-1|||");
        row("full url", "postgresql://st:pa%40ss@db.line:6543/korvani",
            "postgresql://st@db.line:6543/korvani||db.line|6543|korvani|st|pa@ss");
        row("postgres scheme", "postgres://db/k", "postgresql://db/k||db|-1|k||");
        row("socket in query", "postgresql:///k?host=/run/postgresql",
            "postgresql:///k?host=/run/postgresql||/run/postgresql|-1|k||");
        row("socket encoded", "postgresql://%2Frun%2Fpostgresql:5433/k",
            "postgresql://:5433/k?host=/run/postgresql||/run/postgresql|5433|k||");
        row("password in query", "postgresql://h/k?user=u&password=se;cret", "postgresql://u@h/k||h|-1|k|u|se;cret");
        row("no database", "postgresql://h/", "error");
        row("bad port", "postgresql://u:s3cret@h/k?port=99999", "error");
        row("option smuggling", "postgresql://h/k?password=s3cret&sslmode=x%20password=y", "error");
    }

    void targets()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        const auto described = [](const std::optional<DbTarget> &t) {
            return t ? QStringList({t->displayName(), t->path, t->host, QString::number(t->port), t->database, t->user,
                                    t->password})
                           .join('|')
                     : QStringLiteral("error");
        };
        QString error;
        const std::optional<DbTarget> t = parseDbTarget(text, &error);
        QCOMPARE(described(t), target);
        QVERIFY2((t || !error.isEmpty()) && !error.contains(QStringLiteral("s3cret")), qPrintable(error));
        // As a spooled run keeps a server: the same database read back, no password.
        if (t && t->kind == DbTarget::Kind::Postgres)
            QCOMPARE(described(parseDbTarget(t->identity(), &error)), target.left(target.lastIndexOf('|') + 1));
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("redacted");
        const auto row = [](const char *name, const char *argument, const char *redacted) {
            QTest::newRow(name) << QString::fromUtf8(argument) << QString::fromUtf8(redacted);
        };
        row("authority", "postgresql://st:s3cret@h/k", "postgresql://st:***@h/k");
        row("in an option", "--db=postgres://st:s3cret@h:5/k", "--db=postgres://st:***@h:5/k");
        row("query", "postgresql://h/k?user=st&password=s3cret&sslmode=require",
            "postgresql://h/k?user=st&password=***&sslmode=require");
        row("no password", "postgresql://st@h/k", "postgresql://st@h/k");
        row("not a url", "st:s3cret@h", "st:s3cret@h");
    }

    void redaction()
    {
        QFETCH(QString, argument);
        QTEST(redactArgument(argument), "redacted");
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");  // empty: accepted
        const auto row = [](const char *name, const QByteArray &json, const char *error) {
            QTest::newRow(name) << json << QString::fromUtf8(error);
        };
        row("all keys", R"({"product": "TOF-50", "version": "r3", "reference_mm": 1500.125,
 "tolerance_mm": 5, "marginal_mm": 1, "max_sigma_mm": 3, "min_amplitude": 500, "max_outside": 3,
 "count": 40, "duration_s": 0.5, "rate": 50, "hardware": "A-.*", "firmware": "B-1\\.2\\.5"})",
            "");
        // The column is where Qt's parser stopped.
        row("syntax", "{\n  \"reference_mm\": 1500,\n  \"tolerance_mm\": ,\n}", "f.json:3:");
        row("not an object", "[1, 2]", "f.json:1:1: wants one JSON object");
        row("unknown key", "{\n  \"reference_mm\": 1500,\n    \"tolerence_mm\": 5\n}",
            "f.json:3:5: \"tolerence_mm\": unknown key");
        row("wrong type", "{\"tolerance_mm\": \"5\"}",
            "f.json:1:2: \"tolerance_mm\": wants millimetres from 0 to 65535 (up to three decimals), not a text");
        row("negative", "{\n \"tolerance_mm\": -1}", "f.json:2:2: \"tolerance_mm\": wants millimetres");
        row("four decimals", "{\"reference_mm\": 1500.0001}", "f.json:1:2: \"reference_mm\": wants millimetres");
        row("beyond the range", "{\"reference_mm\": 65536}", "f.json:1:2: \"reference_mm\": wants millimetres");
        row("rate", "{\"rate\": 30}", "f.json:1:2: \"rate\": wants 10, 20, 50 or 100, not 30");
        row("count fraction", "{\"count\": 2.5}", "f.json:1:2: \"count\": wants a whole number");
        row("count zero", "{\"count\": 0}", "f.json:1:2: \"count\": wants a whole number");
        row("duration zero", "{\"duration_s\": 0}", "f.json:1:2: \"duration_s\": wants seconds");
        row("bad pattern", "{\"firmware\": \"B-(1\"}",
            "f.json:1:2: \"firmware\": not a regular expression: missing closing parenthesis");
        row("nested too deep", "{\"product\": " + QByteArray(100, '[') + QByteArray(100, ']') + "}",
            "f.json: nested deeper than 16 levels");
        row("twice", "{\"rate\": 10,\n\"rate\": 20}", "f.json:2:1: \"rate\": given more than once");
        row("column counts characters", "{\"product\": \"温度\", \"x\": 1}", "f.json:1:19: \"x\": unknown key");
        row("key inside a string", "{\"product\": \"\\\"rate\\\": 5\", \"rate\": 7}",
            "f.json:1:28: \"rate\": wants 10");
    }

    void limits()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        LimitsError e;
        const std::optional<LimitsFile> l = parseLimits(json, QStringLiteral("f.json"), &e);
        if (!error.isEmpty()) {
            QVERIFY(!l);
            QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
            return;
        }
        QVERIFY2(l, qPrintable(e.text()));
        const auto n = [](const auto &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        QCOMPARE(QStringList({l->product, l->version, n(l->referenceMilli), n(l->toleranceMilli), n(l->marginalMilli),
                              n(l->maxSigmaMilli), n(l->minAmplitudeMilli), n(l->maxOutside), n(l->count),
                              n(l->durationMs), n(l->rateHz)}),
                 QStringList({"TOF-50", "r3", "1500125", "5000", "1000", "3000", "500000", "3", "40", "500", "50"}));
        QVERIFY(versionMatches(QStringLiteral("B-1.2.5"), *l->firmwarePattern));
        QVERIFY(!versionMatches(QStringLiteral("B-1.2.55"), *l->firmwarePattern));  // whole version
        QCOMPARE(l->sha256, QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex()));
    }

    // A file that never ends: read no further than a limits file can be long
    // (a missing file is tst_clioptions').
    void limitsFileUnread()
    {
        LimitsError e;
        QVERIFY(!readLimitsFile(QStringLiteral("/dev/zero"), &e));
        QCOMPARE(e.text(), QStringLiteral("/dev/zero: larger than 64 KiB: not a limits file"));
    }

    void runStoredOnce_data() { addDatabaseKinds(); }

    // A run and its measurements read back as written; sending it again
    // (an acknowledgement lost) stores nothing twice; hostile texts verbatim.
    // Opened again, the tables are not made twice; a newer program's
    // database is not written to by this one.
    void runStoredOnce()
    {
        QFETCH(QString, kind);
        TARGET(kind)
        ResultStore store(*target);
        QVERIFY2(store.open(), qPrintable(store.errorString()));

        RunRecord run = sampleRun(QStringLiteral("x'); DROP TABLE runs;--"));
        run.station = QStringLiteral("站 \"1\"\\; --");
        run.operatorName = QStringLiteral("O'Brien");
        run.firmwareVersion = QStringLiteral("B-1.2.") + QChar(0);  // a module's answer holding a NUL byte
        // Values go to a server as parameters: none is in a statement's text.
        if (kind == QLatin1String("postgres"))
            QVERIFY(QSqlQuery(store.database())
                        .exec(QStringLiteral("CREATE FUNCTION textless() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
                                             " IF strpos(current_query(), NEW.station) > 0 THEN RAISE EXCEPTION"
                                             " 'a value in the SQL text'; END IF; RETURN NEW; END$$;"
                                             " CREATE TRIGGER textless BEFORE INSERT ON runs FOR EACH ROW"
                                             " EXECUTE FUNCTION textless()")));
        QCOMPARE(store.storeRun(run, sampleRows(250)), ResultStore::Stored::Inserted);
        QCOMPARE(store.storeRun(run, sampleRows(250)), ResultStore::Stored::AlreadyThere);

        ResultStore again(*target);
        QVERIFY2(again.open(), qPrintable(again.errorString()));
        DbReader db(text);
        QCOMPARE(db.text("SELECT serial_number, station, operator, result, status, device_id, firmware_version,"
                         " (SELECT count(*) || ' of version ' || max(version) FROM schema_version) FROM runs"),
                 QStringList({run.serialNumber, run.station, run.operatorName, "PASS", "COMPLETE", "-", "B-1.2.\u2400",
                              QStringLiteral("1 of version %1").arg(SchemaVersion)})
                     .join('|'));
        QCOMPARE(DbReader::dateTime(db.value("SELECT started_at FROM runs")), run.startedAt);
        // The records' values as korvani-cli's are checked against its CSV; here the signed temperature.
        QCOMPARE(db.value("SELECT count(*) || '/' || sum(CASE WHEN temperature_c = -10 THEN 1 ELSE 0 END)"
                          " FROM measurements")
                     .toString(),
                 QStringLiteral("250/125"));

        QVERIFY(QSqlQuery(db.database()).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        ResultStore newer(*target);
        QCOMPARE(newer.storeRun(sampleRun(), {}), ResultStore::Stored::Failed);
        QVERIFY2(newer.errorString().contains(
                     QStringLiteral("schema version 99, newer than this program's %1").arg(SchemaVersion)),
                 qPrintable(newer.errorString()));
        QCOMPARE(db.value("SELECT count(*) FROM runs").toInt(), 1);
    }

    // Someone else's file or database is neither written to nor taken for an
    // empty one.
    void foreignDatabaseRefused_data()
    {
        QTest::addColumn<QByteArray>("sql");  // empty: a text file
        QTest::newRow("a text file") << QByteArray();
        QTest::newRow("another program's tables") << QByteArray("CREATE TABLE inventory (item TEXT)");
    }

    void foreignDatabaseRefused()
    {
        QFETCH(QByteArray, sql);
        const QString path = databases.filePath(QStringLiteral("foreign-%1.sqlite").arg(QTest::currentDataTag()));
        if (sql.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'x')) == 4096);
        } else {
            QVERIFY(QSqlQuery(DbReader(path).database()).exec(QString::fromLatin1(sql)));
        }
        const qint64 size = QFileInfo(path).size();
        QString why;
        ResultStore store(*parseDbTarget(path, &why));
        QVERIFY(!store.open());
        QVERIFY2(store.errorString().contains(QStringLiteral("not a Korvani results database")),
                 qPrintable(store.errorString()));
        QCOMPARE(QFileInfo(path).size(), size);  // no table added
    }

    void spoolSent_data() { addDatabaseKinds(); }

    // Runs kept in the spool reach their database once each, also when one
    // of them had arrived before the spool learnt so; a run the database
    // refuses (here by a rule of its own) stays and holds none of the runs
    // after it back; a run meant for another database stays.
    void spoolSent()
    {
        QFETCH(QString, kind);
        TARGET(kind)
        ResultStore store(*target);
        QVERIFY2(store.open(), qPrintable(store.errorString()));
        QSqlQuery q(store.database());
        QVERIFY2(
            q.exec(kind == QLatin1String("sqlite")
                       ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON runs WHEN NEW.serial_number = 'bad'"
                                        " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       : QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS"
                                        " $$BEGIN RAISE EXCEPTION 'refused'; END$$;"
                                        " CREATE TRIGGER refuse BEFORE INSERT ON runs FOR EACH ROW"
                                        " WHEN (NEW.serial_number = 'bad') EXECUTE FUNCTION refuse()")),
            qPrintable(q.lastError().text()));
        Spool spool(databases.filePath(kind + QStringLiteral("-spool/sub/spool.sqlite")));
        QVector<RunRecord> runs;
        for (const char *serial : {"first", "bad", "stored before", "with points"}) {
            runs.append(sampleRun(QString::fromLatin1(serial)));
            runs.last().startedAt = runs.last().startedAt.addSecs(runs.size());
            if (runs.size() == 4)  // a run across the range
                runs.last().points = {PointRow{1, 500000, 20, 502000, 2000, 1000, 500, 504, 0, true}};
            QVERIFY2(spool.keep(runs.last(), sampleRows(5), *target, &why), qPrintable(why));
        }
        const DbTarget elsewhere = *parseDbTarget(databases.filePath(QStringLiteral("elsewhere.sqlite")), &why);
        QVERIFY(spool.keep(sampleRun(QStringLiteral("SN-elsewhere")), sampleRows(1), elsewhere, &why));
        QCOMPARE(waiting(spool), 5);
        QCOMPARE(store.storeRun(runs.at(2), sampleRows(5)), ResultStore::Stored::Inserted);

        // Past its time (a station's backlog): nothing sent, every run left for later.
        QCOMPARE(spool.sendTo(store, false, QDeadlineTimer(0)).left, 4);
        const Spool::Sent sent = spool.sendTo(store);
        QVERIFY2(sent.targetError.contains(QStringLiteral("refused")) && sent.spoolError.isEmpty(),
                 qPrintable(sent.targetError + sent.spoolError));
        QCOMPARE(QVector<int>({sent.sent, sent.already, sent.left, waiting(spool)}), QVector<int>({2, 1, 1, 2}));
        QCOMPARE(DbReader(text)
                     .value("SELECT count(DISTINCT run_id) || '/' || count(*) || '/'"
                            " || (SELECT count(*) FROM measurements) || '/' || (SELECT count(*) FROM points)"
                            " FROM runs WHERE serial_number <> 'bad'")
                     .toString(),
                 QStringLiteral("3/3/15/1"));
        QCOMPARE(spool.sendTo(store).sent, 0);
        // The measurements left the spool with their runs; the refused and the other database's runs keep theirs.
        QCOMPARE(DbReader(spool.path()).value("SELECT count(*) FROM measurements").toInt(), 6);
    }

    // A station user holds only INSERT and SELECT: it uses the schema the
    // owner made and stores runs, but cannot make tables itself.
    void stationUserGrants()
    {
        TARGET(QStringLiteral("postgres"))
        {
            ResultStore owner(*target);
            QVERIFY2(owner.open(), qPrintable(owner.errorString()));
        }
        const QString database = target->database;
        QVERIFY2(pg.psql("CREATE ROLE station LOGIN; GRANT SELECT, INSERT ON runs, measurements TO station;"
                         " GRANT SELECT ON schema_version TO station",
                         database),
                 qPrintable(pg.errorString()));
        const std::optional<DbTarget> asStation = parseDbTarget(pg.url(database, QStringLiteral("station")), &why);
        ResultStore store(*asStation);
        QVERIFY2(store.open(), qPrintable(store.errorString()));
        QCOMPARE(store.storeRun(sampleRun(), sampleRows(3)), ResultStore::Stored::Inserted);
        QVERIFY(!QSqlQuery(store.database()).exec(QStringLiteral("CREATE TABLE other (x int)")));
    }

    void upgradeFromOlderVersions_data() { addDatabaseKinds(); }

    // A database of version 1 is upgraded in place through every version
    // since: its runs stay, new runs keep their points, study figures and line.
    void upgradeFromOlderVersions()
    {
        QFETCH(QString, kind);
        TARGET(kind)
        {
            ResultStore first(*target);
            QVERIFY2(first.open(), qPrintable(first.errorString()));
            QCOMPARE(first.storeRun(sampleRun(QStringLiteral("SN-old")), sampleRows(2)), ResultStore::Stored::Inserted);
            QSqlQuery q(first.database());
            // Back to version 1, as an older station left it: no points, study or
            // linearity figures, reconnects nor the report's indexes.
            QStringList toVersionOne{"DROP TABLE points", "DROP INDEX runs_reconnects", "DROP INDEX runs_report",
                                     "DROP INDEX runs_capability"};
            for (const char *column :
                 {"reconnects", "cg", "cgk", "linearity_slope", "linearity_intercept_mm", "linearity_r2"})
                toVersionOne << QStringLiteral("ALTER TABLE runs DROP COLUMN %1").arg(QLatin1String(column));
            toVersionOne << QStringLiteral("UPDATE schema_version SET version = 1");
            for (const QString &statement : toVersionOne)
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            QSqlDatabase db = first.database();
            QCOMPARE(schemaVersionOf(db), 1);
        }
        ResultStore store(*target);
        QVERIFY2(store.open(), qPrintable(store.errorString()));
        RunRecord run = sampleRun(QStringLiteral("SN-new"));
        run.kind = QStringLiteral("points");
        run.linearitySlope = 0.0021234;
        run.linearityR2 = 0.99;
        run.cgk = -0.5;
        run.points = {PointRow{1, 500000, 20, 502000, 2000, 1000, 500, 504, 0, true},
                      PointRow{2, 1000000, 0, {}, {}, {}, {}, {}, 0, false}};
        QCOMPARE(store.storeRun(run, {}), ResultStore::Stored::Inserted);
        QCOMPARE(store.storeRun(run, {}), ResultStore::Stored::AlreadyThere);
        DbReader db(text);
        const char *indexes = kind == QLatin1String("postgres")
            ? "SELECT count(*) FROM pg_indexes WHERE indexname IN ('runs_report', 'runs_capability', 'runs_reconnects')"
            : "SELECT count(*) FROM sqlite_master WHERE name IN ('runs_report', 'runs_capability', 'runs_reconnects')";
        QCOMPARE(db.value(QString::fromLatin1(indexes)).toInt(), 3);
        QCOMPARE(db.text("SELECT serial_number, reconnects, linearity_slope, linearity_r2, cgk, cg"
                         " FROM runs ORDER BY serial_number"),
                 QStringLiteral("SN-new|0|0.002123|0.99|-0.5|-\nSN-old|0|-|-|-|-"));
        QCOMPARE(db.text("SELECT point_index, reference_mm, bias_mm, min_mm, result FROM points ORDER BY point_index"),
                 QStringLiteral("1|500|2|500|PASS\n2|1000|-|-|FAIL"));
    }
};

QTEST_GUILESS_MAIN(TstResults)
#include "tst_results.moc"
