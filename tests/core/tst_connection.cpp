// The protocol client against lumaro-devserver over loopback HTTP: every assertion about the
// wire is made on what the server received.
#include "ConnectionTestKit.h"
#include "TestEnvironment.h"
#include "connection/CategoryTreeResolver.h"
#include "connection/ProxyRule.h"
#include "store/Asset.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString Login = QStringLiteral("loginName=admin&password=lumaro&roleName=CategoryAdmin");

// Each node as "folder=State", then "#" and the id of its record or the ids of its twins.
QStringList treeStates(const CategoryTreeResolver &resolver, QStringList *reasons = nullptr)
{
    static const QStringList names{"Exists", "Missing", "Created", "Twins", "Unknown", "Failed"};
    QStringList out;
    for (const CategoryTreeResolver::Node &node : resolver.nodes()) {
        QString entry = node.folder + QLatin1Char('=') + names.at(int(node.state));
        QStringList ids;
        for (qint64 id : node.twinIds)
            ids << QString::number(id);
        if (node.record)
            ids << QString::number(recordId(*node.record));
        if (!ids.isEmpty())
            entry += QLatin1Char('#') + ids.join(QLatin1Char(','));
        out << entry;
        if (reasons)
            *reasons << node.reason;
    }
    return out;
}

// Runs a resolver to its end; whether it ended on its own, and never inside start().
bool runResolver(CategoryTreeResolver &resolver)
{
    QSignalSpy finished(&resolver, &CategoryTreeResolver::finished);
    resolver.start();
    if (finished.count() != 0)
        return false;
    return finished.wait(20000) && finished.count() == 1 && resolver.isFinished();
}

// The top level loaded and Photos selected in it, both answered.
bool openPhotos(ConnectionKit &kit)
{
    kit.connection->retrieveTopCategories();
    if (!kit.recorder->waitFor(LMNotification::HasCategories, 1))
        return false;
    kit.connection->selectCategory(0, kit.connection->findCategory(1, 0));
    return kit.recorder->waitFor(LMNotification::HasCategories, 2);
}

} // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void everyRequestOnTheWire();
    void loginValuesArriveAsTyped();
    void serverCheck_data();
    void serverCheck();
    void applicationPathDiscovery_data();
    void applicationPathDiscovery();
    void categoryTypes_data();
    void categoryTypes();
    void statusIsNoTransportError_data();
    void statusIsNoTransportError();
    void staleEntriesStay();
    void childFetchForARowThatIsGone();
    void failedChildFetchShowsNoChildren_data();
    void failedChildFetchShowsNoChildren();
    void pathClimb_data();
    void pathClimb();
    void newCategoryBody();
    void categoryTree_data();
    void categoryTree();
    void proxyDecision_data();
    void proxyDecision();
    void proxyOnBothPaths_data();
    void proxyOnBothPaths();
    void addressesMeanWhatTheySay_data();
    void addressesMeanWhatTheySay();
};

void TestConnection::everyRequestOnTheWire()
{
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    ConnectionKit kit(server.port());
    LMServerConnection &c = *kit.connection;
    auto &rec = *kit.recorder;

    c.checkLMServer();
    QVERIFY(rec.waitFor(LMNotification::CheckedServer));
    c.retrieveCategoryTypes();
    QVERIFY(rec.waitFor(LMNotification::RetrievedCategoryTypes));
    c.retrieveTopCategories();
    QVERIFY(rec.waitFor(LMNotification::HasCategories));
    QVERIFY(rec.last(LMNotification::HasCategories).userInfo.isEmpty());
    const qint64 photos = c.findCategory(1, 0);
    QVERIFY(photos >= 0);
    c.selectCategory(0, photos);
    // Expanded from the record's own child list: the level is there at once, the notification later.
    QCOMPARE(c.pathLevel(), qint64(0));
    QCOMPARE(recordId(*c.selectedCategory()), qint64(1));
    QCOMPARE(recordId(c.categoryPath().at(0)), qint64(1));
    QCOMPARE(c.categoryData().size(), 2);
    QCOMPARE(c.categoryData().at(1).size(), 2);
    QCOMPARE(rec.count(LMNotification::HasCategories), 1);
    QVERIFY(rec.waitFor(LMNotification::HasCategories, 2));
    QCOMPARE(c.getSelectedCategoryPath(), QStringLiteral("/Photos"));
    const qint64 year = c.findCategory(2, 1);
    const QJsonObject shortRecord = c.categoryData().at(1).at(year);
    QVERIFY(!shortRecord.contains("directChildCategoryStructuresSorted"));
    c.selectCategory(1, year); // a short record: fetched
    QVERIFY(rec.waitFor(LMNotification::HasCategories, 3));
    QVERIFY(c.categoryData().at(1).at(year).contains("directChildCategoryStructuresSorted"));
    QVERIFY(c.categoryPath().at(1).contains("directChildCategoryStructuresSorted"));
    QCOMPARE(*c.selectedCategory(), shortRecord);
    QCOMPARE(c.categoryData().at(2).size(), 3);
    QCOMPARE(c.getSelectedCategoryPath(), QStringLiteral("/Photos/2024"));
    QVERIFY(rec.last(LMNotification::HasCategories).userInfo.isEmpty());
    c.createNewCategory(QStringLiteral("Winter"));
    QVERIFY(rec.waitFor(LMNotification::CreatedNewCategory));
    c.retrieveCategoryPath(3);
    QVERIFY(rec.waitFor(LMNotification::HasCategoryPath));

    const QList<QJsonObject> log = server.requests();
    QStringList seen;
    for (const QJsonObject &r : log)
        seen << r.value("method").toString() + QLatin1Char(' ') + r.value("resource").toString();
    QCOMPARE(seen, (QStringList{"GET /ra/abouts.json", "GET /ra/categoryTypes.json", "GET /ra/categories.json",
                                "GET /ra/categories/2.json", "POST /ra/categories.json", "GET /ra/categories/3.json",
                                "GET /ra/categories/2.json", "GET /ra/categories/1.json"}));
    for (const QJsonObject &r : log) {
        QCOMPARE(r.value("path").toString(), QStringLiteral("/cgi-bin/WebObjects/Lumaro.woa") + r.value("resource").toString());
        const bool about = r.value("resource").toString() == QLatin1String("/ra/abouts.json");
        QCOMPARE(r.value("rawQuery").toString(), about ? QString() : Login);
        // Nothing of our own in the headers.
        const QJsonObject headers = r.value("headers").toObject();
        for (const QString &name : headers.keys())
            QVERIFY2(name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) != 0, qPrintable(name));
    }
    const QJsonObject create = log.at(4);
    const QString raw = create.value("body").toString();
    QVERIFY2(!raw.contains(QLatin1Char('\n')) && !raw.contains(QLatin1String(": ")), qPrintable(raw));
    QJsonObject body = requestBody(create);
    // The dates' form is newCategoryBody's to check.
    QVERIFY(body.take("creationDate").isString() && body.take("categoryDate").isString());
    QCOMPARE(
        QJsonDocument(body).toJson(QJsonDocument::Compact),
        QByteArray(R"({"categoryType":{"id":7},"creatorID":1,"externalVisibility":true,"name":"Winter",)"
                   R"("parentCategoryStructures":[{"directReferenceCount":1,"inheritedReferenceCount":0,)"
                   R"("parentCategory":{"id":2}}],"publicVisibility":true,"topLevel":false})"));
    // The reply is passed on as the new category.
    const QJsonObject created = rec.last(LMNotification::CreatedNewCategory).userInfo.value("new category").toJsonObject();
    QCOMPARE(created.value("name").toString(), QStringLiteral("Winter"));
}

void TestConnection::loginValuesArriveAsTyped()
{
    const QString user = QString::fromUtf8("J\xc3\xb6rg M\xc3\xbcller");
    const QString password = QStringLiteral("p w&x+y=z?#%2B");
    DevServer server({"--user", user + QLatin1Char(':') + password});
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port(), user, password);
    kit.connection->retrieveCategoryTypes();
    QVERIFY(kit.recorder->waitFor(LMNotification::RetrievedCategoryTypes));
    // Accepted: the server found the typed values, so the types loaded.
    QCOMPARE(kit.connection->folderCategoryTypeID(), qint64(7));
    const QJsonObject request = server.requests().first();
    QCOMPARE(request.value("rawQuery").toString(),
             QStringLiteral("loginName=J%C3%B6rg%20M%C3%BCller&password=p%20w%26x%2By%3Dz%3F%23%252B&roleName=CategoryAdmin"));
    const QJsonObject query{{"loginName", user}, {"password", password}, {"roleName", "CategoryAdmin"}};
    QCOMPARE(QJsonDocument(request.value("query").toObject()).toJson(QJsonDocument::Compact),
             QJsonDocument(query).toJson(QJsonDocument::Compact));

    // A wrong password is refused by the server and leaves the types untouched.
    ConnectionKit wrong(server.port(), user, QStringLiteral("p w"));
    wrong.connection->retrieveCategoryTypes();
    QVERIFY(wrong.recorder->waitFor(LMNotification::RetrievedCategoryTypes));
    QCOMPARE(wrong.connection->folderCategoryTypeID(), qint64(0));
    QCOMPARE(server.requests().last().value("status").toInt(), 401);
}

void TestConnection::serverCheck_data()
{
    const QString aboutBody = QStringLiteral(R"(GET /ra/abouts.json=body:{"LumaroUID":"5c02ad91e7b311e6","RestAPIVersion":%1%2})");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("version"); // serverVersion afterwards
    QTest::addColumn<QString>("reason");  // begins the error's description; none on success
    const QString notLumaro = QStringLiteral("The server's answer is no Lumaro identity.");
    // A check that fails leaves the version found earlier.
    const auto fails = [](const char *tag, const QStringList &args, const QString &reason, int result = 1) {
        QTest::newRow(tag) << args << false << result << "earlier" << reason;
    };
    const auto fault = [](const QString &rule) { return QStringList{"--fault", rule}; };
    QTest::newRow("match") << QStringList{} << false << 0 << "7.4.1-dev" << QString();
    fails("other identity", {"--identity", "0000000000000000"}, notLumaro);
    fails("identity in capitals", {"--identity", "5C02AD91E7B311E6"}, notLumaro);
    fails("other version", {"--api-version", "5"},
          "The server speaks interface version 5; this application speaks version 4.", 2);
    fails("identity checked first", {"--identity", "x", "--api-version", "5"}, notLumaro);
    fails("html page", fault("GET /ra/abouts.json=html"), notLumaro);
    fails("json array", fault("GET /ra/abouts.json=body:[1,2]"), notLumaro);
    fails("error status", fault("GET /ra/abouts.json=status:503"), "The server answered HTTP 503");
    fails("interface version not a string", fault(aboutBody.arg("4", QString())),
          "The server gives no interface version.");
    // Only identity and interface version decide; the product version is recorded as found.
    QTest::newRow("product version missing") << fault(aboutBody.arg("\"4\"", QString())) << false << 0 << ""
                                             << QString();
    QTest::newRow("product version not a string")
        << fault(aboutBody.arg("\"4\"", ",\"LumaroVersion\":7")) << false << 0 << "" << QString();
    fails("dropped", fault("GET /ra/abouts.json=drop"), "The connection closed before");
    QTest::newRow("closed port") << QStringList{} << true << 1 << "earlier" << "Cannot reach 127.0.0.1:";
    fails("TLS to a plain server", {}, "Cannot reach 127.0.0.1:%1: no secure connection could be made");
    // No progress for the limit (3 s here) fails the request, and says so.
    fails("no answer in time", fault("GET /ra/abouts.json=delay:5000"), "The server did not answer within 3 seconds");
}

void TestConnection::serverCheck()
{
    QFETCH(QStringList, args);
    QFETCH(bool, closedPort);
    QFETCH(int, result);
    QFETCH(QString, version);
    QFETCH(QString, reason);
    DevServer server(args);
    // Another connection at work meanwhile, on a server of its own: neither sees the other's news.
    DevServer otherServer;
    QVERIFY(server.isRunning() && otherServer.isRunning());
    ConnectionKit kit(closedPort ? DevServer::freeClosedPort() : server.port());
    ConnectionKit other(otherServer.port());
    kit.bookmark->setSecureConnect(QByteArray(QTest::currentDataTag()).startsWith("TLS"));
    reason.replace(QLatin1String("%1"), QString::number(server.port()));
    kit.connection->setTimeouts({3000, 0});
    kit.connection->setServerVersion(QStringLiteral("earlier"));
    kit.connection->checkLMServer();
    other.connection->checkLMServer();
    other.connection->retrieveTopCategories();
    QCOMPARE(kit.recorder->count(LMNotification::CheckedServer), 0); // never inside the call
    QVERIFY(kit.recorder->waitFor(LMNotification::CheckedServer));
    QVERIFY(other.recorder->waitFor(LMNotification::HasCategories));
    QVERIFY(other.recorder->waitFor(LMNotification::CheckedServer));
    QCOMPARE(kit.recorder->names(), QStringList{LMNotification::CheckedServer});
    QCOMPARE(other.recorder->count(LMNotification::CheckedServer), 1);
    QCOMPARE(other.recorder->last(LMNotification::CheckedServer).userInfo.value("server check").toInt(), 0);
    const QVariantMap info = kit.recorder->last(LMNotification::CheckedServer).userInfo;
    QCOMPARE(info.value("server check").toInt(), result);
    QCOMPARE(kit.connection->serverVersion(), version);
    const QString description = info.value("error").toMap().value("description").toString();
    QVERIFY2(reason.isEmpty() ? !info.contains("error") : description.startsWith(reason), qPrintable(description));
    if (!closedPort) {
        // Logged once answered, which a server too slow for the limit does later.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
        QCOMPARE(server.requests().first().value("rawQuery").toString(), QString());
    }
}

void TestConnection::applicationPathDiscovery_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("redirect") << "redirect" << "cgi-bin/WebObjects/Lumaro.woa";
    QTest::newRow("not found") << "notfound" << "";
    QTest::newRow("302 without location") << "no-location" << "";
    QTest::newRow("closed port") << "closed" << "";
}

void TestConnection::applicationPathDiscovery()
{
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    DevServer server({"--root", mode == QLatin1String("closed") ? QStringLiteral("redirect") : mode});
    QVERIFY(server.isRunning());
    const quint16 port = mode == QLatin1String("closed") ? DevServer::freeClosedPort() : server.port();
    ConnectionKit kit(port);
    kit.connection->getFullURL();
    QVERIFY(kit.recorder->waitFor(LMNotification::GotFullURL));
    const QVariantMap info = kit.recorder->last(LMNotification::GotFullURL).userInfo;
    QVERIFY(info.contains("app URL"));
    QCOMPARE(info.value("app URL").toString(), expected);
    if (mode != QLatin1String("closed")) {
        const QJsonObject first = server.requests().first();
        QCOMPARE(first.value("path").toString(), QStringLiteral("/"));
        QCOMPARE(first.value("rawQuery").toString(), QString());
    }
}

void TestConnection::categoryTypes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<qint64>("folder");
    QTest::newRow("two folder types, last wins")
        << QStringList{"--fault", R"(GET /ra/categoryTypes.json=body:[{"id":7,"name":"Folder"},{"id":3,"name":"A"},{"id":9,"name":"Folder"}])"}
        << qint64(9);
    QTest::newRow("lower-case name") << QStringList{"--fault", R"(GET /ra/categoryTypes.json=body:[{"id":7,"name":"folder"}])"}
                                     << qint64(0);
    QTest::newRow("id not an integer")
        << QStringList{"--fault", R"(GET /ra/categoryTypes.json=body:[{"id":"7","name":"Folder"},{"id":7.5,"name":"Folder"}])"}
        << qint64(0);
    QTest::newRow("no folder type") << QStringList{"--no-folder-type"} << qint64(0);
    QTest::newRow("served types") << QStringList{} << qint64(7);
}

void TestConnection::categoryTypes()
{
    QFETCH(QStringList, args);
    QFETCH(qint64, folder);
    DevServer server(args);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    ConnectionKit kit(server.port());
    kit.connection->retrieveCategoryTypes();
    QVERIFY(kit.recorder->waitFor(LMNotification::RetrievedCategoryTypes));
    QCOMPARE(kit.connection->folderCategoryTypeID(), folder);
    QVERIFY(kit.connection->categoryTypes().has_value());
    // Without a folder type the notification says so, for the alert that ends the session.
    const QVariantMap info = kit.recorder->last(LMNotification::RetrievedCategoryTypes).userInfo;
    QCOMPARE(info.value("error").toMap().value("description").toString(),
             folder ? QString() : QStringLiteral("The server lists no “Folder” category type."));
}

void TestConnection::statusIsNoTransportError_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("transport");
    QTest::newRow("400") << "status:400" << false;
    QTest::newRow("404") << "status:404" << false;
    QTest::newRow("500") << "status:500" << false;
    QTest::newRow("cut short") << "drop" << true;
}

void TestConnection::statusIsNoTransportError()
{
    QFETCH(QString, action);
    QFETCH(bool, transport);
    DevServer server({"--fault", "GET /ra/categories.json#2=" + action});
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port());
    kit.connection->retrieveTopCategories();
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories));
    const auto level = kit.connection->categoryData().at(0);
    QCOMPARE(level.size(), 5);
    kit.connection->retrieveTopCategories();
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories, 2));
    // Only a failure below HTTP is reported as an error; the level keeps its rows either way.
    QCOMPARE(kit.recorder->last(LMNotification::HasCategories).userInfo.contains("error"), transport);
    QCOMPARE(kit.connection->categoryData().at(0), level);
}

void TestConnection::staleEntriesStay()
{
    DevServer server;
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port());
    LMServerConnection &c = *kit.connection;
    auto &rec = *kit.recorder;
    QVERIFY(openPhotos(kit));
    c.selectCategory(1, c.findCategory(6, 1));
    QVERIFY(rec.waitFor(LMNotification::HasCategories, 3));
    c.selectCategory(2, c.findCategory(7, 2));
    QVERIFY(rec.waitFor(LMNotification::HasCategories, 4));
    QCOMPARE(c.getSelectedCategoryPath(), QStringLiteral("/Photos/2025/Events"));
    const auto level3 = c.categoryData().at(3);
    QCOMPARE(level3.size(), 2);

    c.selectCategory(0, c.findCategory(13, 0));
    QVERIFY(rec.waitFor(LMNotification::HasCategories, 5));
    QCOMPARE(c.pathLevel(), qint64(0));
    QCOMPARE(c.getSelectedCategoryPath(), QStringLiteral("/Documents"));
    QCOMPARE(c.categoryData().at(3), level3);
    QCOMPARE(recordId(c.categoryPath().at(1)), qint64(6));
    QCOMPARE(recordId(c.categoryPath().at(2)), qint64(7));

    const int before = server.requests().size();
    c.selectCategory(-1, 99);
    QVERIFY(!c.selectedCategory());
    QVERIFY(c.categoryPath().isEmpty());
    QCOMPARE(c.pathLevel(), qint64(-1));
    QVERIFY(rec.waitFor(LMNotification::HasCategories, 6));
    QCOMPARE(server.requests().size(), before + 1);
    QCOMPARE(server.requests().last().value("resource").toString(), QStringLiteral("/ra/categories.json"));
    QCOMPARE(c.categoryData().at(3), level3);
}

void TestConnection::childFetchForARowThatIsGone()
{
    DevServer server({"--fault", "GET /ra/categories/2.json=delay:400"});
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port());
    LMServerConnection &c = *kit.connection;
    QVERIFY(openPhotos(kit));
    c.selectCategory(1, c.findCategory(2, 1));
    // Meanwhile the level loses that row.
    QList<CategoryLevel> data = c.categoryData();
    data[1] = CategoryLevel{};
    c.setCategoryData(data);
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories, 3));
    QVERIFY(c.categoryData().at(1).isEmpty());
    QCOMPARE(c.categoryData().size(), 3);

    // A late answer for a category no longer selected shows no children under the one that is.
    c.selectCategory(0, c.findCategory(1, 0));
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories, 4));
    c.selectCategory(1, c.findCategory(2, 1));
    c.selectCategory(1, c.findCategory(6, 1));
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories, 6));
    QCOMPARE(c.getSelectedCategoryPath(), QStringLiteral("/Photos/2025"));
    QCOMPARE(c.categoryData().at(2).size(), 1);
    QCOMPARE(recordId(c.categoryData().at(2).at(0)), qint64(7));
    QVERIFY(c.categoryData().at(1).at(c.findCategory(2, 1)).contains("directChildCategoryStructuresSorted"));

    // A selection outside the model changes nothing and still reports, later.
    const auto snapshot = c.categoryData();
    c.selectCategory(7, 3);
    c.selectCategory(0, 999);
    QCOMPARE(c.categoryData(), snapshot);
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories, 8));
}

void TestConnection::failedChildFetchShowsNoChildren_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("reason"); // part of the reported reason
    QTest::newRow("500") << "status:500" << "HTTP 500";
    QTest::newRow("403") << "status:403" << "HTTP 403";
    QTest::newRow("not json") << "html" << "not understood";
    QTest::newRow("json error object") << R"(body:{"error":"category 10 is gone"})" << "category 10 is gone";
    QTest::newRow("cut short") << "drop" << "closed";
}

void TestConnection::failedChildFetchShowsNoChildren()
{
    QFETCH(QString, action);
    QFETCH(QString, reason);
    DevServer server({"--short-records", "--fault", "GET /ra/categories/10.json#1=" + action});
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port());
    LMServerConnection &c = *kit.connection;
    QVERIFY(openPhotos(kit));
    QCOMPARE(c.categoryData().at(1).size(), 2); // Photos' children

    // From the moment Video is selected, Photos' children are no longer below it.
    c.selectCategory(0, c.findCategory(10, 0));
    QVERIFY(c.categoryData().at(1).isEmpty());
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories, 3));
    QVERIFY(c.categoryData().at(1).isEmpty());
    QCOMPARE(c.getSelectedCategoryPath(), QStringLiteral("/Video"));
    const QVariantMap info = kit.recorder->last(LMNotification::HasCategories).userInfo;
    QCOMPARE(info.value("category id").toLongLong(), qint64(10));
    const QString said = info.value("failure").toString();
    QVERIFY2(said.contains(reason), qPrintable(said));

    // Selecting it again asks again; this time the children arrive.
    c.selectCategory(0, c.findCategory(10, 0));
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategories, 4));
    QVERIFY(kit.recorder->last(LMNotification::HasCategories).userInfo.isEmpty());
    QCOMPARE(c.categoryData().at(1).size(), 2);
    QCOMPARE(recordId(c.categoryData().at(1).at(0)) + recordId(c.categoryData().at(1).at(1)), qint64(11 + 12));
    QCOMPARE(server.requests("/ra/categories/10.json").size(), 2);
}

void TestConnection::pathClimb_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QList<qint64>>("path");
    QTest::addColumn<int>("requests");
    QTest::newRow("top level") << QStringList{} << qint64(1) << QList<qint64>{1} << 1;
    QTest::newRow("three levels") << QStringList{} << qint64(3) << QList<qint64>{1, 2, 3} << 3;
    QTest::newRow("four levels") << QStringList{} << qint64(8) << QList<qint64>{1, 6, 7, 8} << 4;
    QTest::newRow("gone") << QStringList{} << qint64(999) << QList<qint64>{} << 1;
    // Each of 14 and 15 is the other's parent: the climb stops after 51 steps.
    QTest::newRow("parent cycle") << QStringList{"--parent-cycle", "14,15"} << qint64(14) << QList<qint64>{}
                                  << 51;
}

void TestConnection::pathClimb()
{
    QFETCH(QStringList, args);
    QFETCH(qint64, stored);
    QFETCH(QList<qint64>, path);
    QFETCH(int, requests);
    DevServer server(args);
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port());
    LMServerConnection &c = *kit.connection;
    const auto dataBefore = c.categoryData();
    c.retrieveCategoryPath(stored);
    QVERIFY(kit.recorder->waitFor(LMNotification::HasCategoryPath));
    QList<qint64> got;
    for (const QJsonObject &record : c.categoryPath())
        got << recordId(record);
    QCOMPARE(got, path);
    QCOMPARE(c.pathLevel(), qint64(path.size()) - 1);
    QVERIFY(server.waitForRequests(requests));
    QTest::qWait(0);
    QCOMPARE(server.requests().size(), requests);
    if (!path.isEmpty())
        QCOMPARE(recordId(*c.selectedCategory()), stored);
    else
        QVERIFY(!c.selectedCategory()); // no category to upload into, like the browser that then opens
    QCOMPARE(c.categoryData(), dataBefore);
    QCOMPARE(kit.recorder->count(LMNotification::HasCategoryPath), 1);
}

void TestConnection::newCategoryBody()
{
    DevServer server({"--fault", "POST /ra/categories.json#4=close"});
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port());
    const QString name = QString::fromUtf8(" Fr\xc3\xbchjahr \"2026\" \\ neu ");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Types never loaded: the body names type 0, which this server refuses.
    kit.connection->createNewCategory(QStringLiteral("untyped"));
    QVERIFY(server.waitForRequests(1));
    kit.connection->retrieveCategoryTypes();
    QVERIFY(kit.recorder->waitFor(LMNotification::RetrievedCategoryTypes));
    kit.connection->createNewCategory(name);
    QVERIFY(kit.recorder->waitFor(LMNotification::CreatedNewCategory, 1));
    // An empty name is sent as it is; the server's refusal is no new category.
    kit.connection->createNewCategory(QString());
    QVERIFY(server.waitForRequests(4));
    QTRY_COMPARE(server.requests().last().value("status").toInt(), 400);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    const QList<QJsonObject> posts = server.requests("/ra/categories.json");
    QCOMPARE(posts.size(), 3);
    QCOMPARE(requestBody(posts.at(0)).value("categoryType").toObject(), QJsonObject({{"id", 0}}));
    QCOMPARE(requestBody(posts.at(1)).value("categoryType").toObject(), QJsonObject({{"id", 7}}));
    QCOMPARE(requestBody(posts.at(1)).value("name").toString(), name);
    QCOMPARE(requestBody(posts.at(2)).value("name"), QJsonValue(QString()));
    for (const QJsonObject &request : posts) {
        const QJsonObject body = requestBody(request);
        QVERIFY(!body.contains("parentCategoryStructures"));
        QCOMPARE(body.value("topLevel"), QJsonValue(false));
        const QString date = body.value("creationDate").toString();
        QCOMPARE(body.value("categoryDate").toString(), date);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(date).hasMatch(), qPrintable(date));
        // UTC on the 24-hour clock: the stamp lies between the moments around the call.
        const QDateTime parsed = QDateTime::fromString(date, Qt::ISODate);
        QVERIFY2(parsed >= before.addMSecs(-before.time().msec()) && parsed <= after, qPrintable(date));
    }
    // Both refusals are reported as failures with the server's reason, never as new categories.
    QVERIFY(kit.recorder->waitFor(LMNotification::CreateCategoryFailed, 2));
    const QString reason = kit.recorder->last(LMNotification::CreateCategoryFailed).userInfo.value("error").toString();
    QVERIFY2(!reason.isEmpty() && !reason.contains(QLatin1String("HTTP")), qPrintable(reason));
    QCOMPARE(kit.recorder->count(LMNotification::CreatedNewCategory), 1);
    const QJsonObject created = kit.recorder->last(LMNotification::CreatedNewCategory).userInfo.value("new category").toJsonObject();
    QCOMPARE(created.value("name").toString(), name);

    // Closed unanswered: the server may hold it, so it is never sent twice.
    kit.connection->createNewCategory(QStringLiteral("Once"));
    QVERIFY(kit.recorder->waitFor(LMNotification::CreateCategoryFailed, 3));
    QCOMPARE(kit.recorder->last(LMNotification::CreateCategoryFailed).userInfo.value("error").toString(),
             QStringLiteral("The connection closed before the server answered."));
    QCOMPARE(server.requests("/ra/categories.json").size(), 4);
}

void TestConnection::categoryTree_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("base"); // -1: the top level
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("requests"); // requestSummary()
    QTest::addColumn<QStringList>(
        "states"); // treeStates(), each with "|" and part of its reason if it has one
    const QStringList card{"2024/Spring/Raw", "2024/Winter/Raw", "card/DCIM/100CANON"};
    // Photos (1) holds 2024 (2), which holds Spring (3); new categories get ids from 24 on.
    QTest::newRow("preview") << "preview" << qint64(1) << card << QStringList{}
                             << QStringList{"GET 1", "GET 2", "GET 3"}
                             << QStringList{"2024=Exists#2",           "2024/Spring=Exists#3",
                                            "2024/Spring/Raw=Missing", "2024/Winter=Missing",
                                            "2024/Winter/Raw=Missing", "card=Missing",
                                            "card/DCIM=Missing",       "card/DCIM/100CANON=Missing"};
    const QStringList created{
        "2024=Exists#2",          "2024/Spring=Exists#3",         "2024/Spring/Raw=Created#27",
        "2024/Winter=Created#25", "2024/Winter/Raw=Created#28",   "card=Created#24",
        "card/DCIM=Created#26",   "card/DCIM/100CANON=Created#29"};
    QTest::newRow("create") << "create" << qint64(1) << card << QStringList{}
                            << QStringList{"GET 1", "+card<1", "GET 2",   "+Winter<2",   "+DCIM<24",
                                           "GET 3", "+Raw<3",  "+Raw<25", "+100CANON<26"}
                            << created;
    const QString refused =
        QStringLiteral("|could not create the category \"/Photos/2024/Winter\": HTTP 500");
    QTest::newRow("creation refused")
        << "create" << qint64(1) << card << QStringList{"--fault", "POST /ra/categories.json#2=status:500"}
        << QStringList{"GET 1",    "+card<1", "GET 2",  "+Winter<2",
                       "+DCIM<24", "GET 3",   "+Raw<3", "+100CANON<25"}
        << QStringList{"2024=Exists#2",
                       "2024/Spring=Exists#3",
                       "2024/Spring/Raw=Created#26",
                       "2024/Winter=Failed" + refused,
                       "2024/Winter/Raw=Failed" + refused,
                       "card=Created#24",
                       "card/DCIM=Created#25",
                       "card/DCIM/100CANON=Created#27"};
    // The server stored "card" but its answer was lost: listed again, found, never sent again.
    QStringList found = created;
    found[5] = "card=Exists#24";
    QTest::newRow("stored, answer lost")
        << "create" << qint64(1) << card << QStringList{"--fault", "POST /ra/categories.json#1=close-after"}
        << QStringList{"GET 1",    "+card<1", "GET 1",  "GET 2",   "GET 24",      "+Winter<2",
                       "+DCIM<24", "GET 3",   "+Raw<3", "+Raw<25", "+100CANON<26"}
        << found;
    // Not stored: the listing proves it absent, so it goes once more.
    QTest::newRow("not stored, answer lost")
        << "create" << qint64(1) << card << QStringList{"--fault", "POST /ra/categories.json#1=close"}
        << QStringList{"GET 1",    "+card<1", "GET 1",  "+card<1", "GET 2",       "+Winter<2",
                       "+DCIM<24", "GET 3",   "+Raw<3", "+Raw<25", "+100CANON<26"}
        << created;
    const QString twins = QStringLiteral("|2 categories in \"/Photos\" are named \"2024\" (ids 2, 6)");
    QTest::newRow("twins") << "create" << qint64(1) << card
        << QStringList{"--fault", R"(GET /ra/categories/1.json#1=body:{"id":1,"name":"Photos",)"
                                  R"("directChildCategoryStructuresSorted":[{"childCategory":)"
                                  R"({"id":2,"name":"2024"}},{"childCategory":{"id":6,"name":"2024"}}]})"}
        << QStringList{"GET 1", "+card<1", "+DCIM<24", "+100CANON<25"}
        << QStringList{"2024=Twins#2,6" + twins,         "2024/Spring=Failed" + twins,
                       "2024/Spring/Raw=Failed" + twins, "2024/Winter=Failed" + twins,
                       "2024/Winter/Raw=Failed" + twins, "card=Created#24",
                       "card/DCIM=Created#25",           "card/DCIM/100CANON=Created#26"};
    const QString failed = QStringLiteral("|could not list the categories in \"/Photos/2024\": HTTP 500");
    QTest::newRow("listing failed") << "preview" << qint64(1) << card
                                    << QStringList{"--fault", "GET /ra/categories/2.json=status:500"}
                                    << QStringList{"GET 1", "GET 2"} << QStringList{"2024=Exists#2",
                                                   "2024/Spring=Unknown" + failed,
                                                   "2024/Spring/Raw=Unknown" + failed,
                                                   "2024/Winter=Unknown" + failed,
                                                   "2024/Winter/Raw=Unknown" + failed,
                                                   "card=Missing",
                                                   "card/DCIM=Missing",
                                                   "card/DCIM/100CANON=Missing"};
    // A top level whose "Photos" came without its name cannot say that no "Photos" exists.
    const QString nameless = QStringLiteral("|the category with id 1 is listed without a name");
    QTest::newRow("listed without a name") << "create" << qint64(-1) << QStringList{"Photos/2024"}
        << QStringList{"--fault", R"(GET /ra/categories.json=body:[{"id":1},{"id":10,"name":"Video"}])"}
        << QStringList{"GET top"} << QStringList{"Photos=Failed" + nameless, "Photos/2024=Failed" + nameless};
}

void TestConnection::categoryTree()
{
    QFETCH(QString, mode);
    QFETCH(qint64, base);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, args);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, states);
    DevServer server(args);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    ConnectionKit kit(server.port());
    kit.connection->setFolderCategoryTypeID(7);
    const std::optional<CategoryRecord> baseRecord =
        base < 0 ? std::nullopt : std::optional(QJsonObject{{"id", base}, {"name", "Photos"}});
    const bool create = mode == QLatin1String("create");
    CategoryTreeResolver resolver(kit.connection.get(), baseRecord, folders,
                                  create ? CategoryTreeResolver::Mode::Create
                                         : CategoryTreeResolver::Mode::Preview);
    QSignalSpy progress(&resolver, &CategoryTreeResolver::progress);
    QVERIFY(runResolver(resolver));
    QTRY_COMPARE(requestSummary(server), requests);

    QStringList expected, reasons, expectedReasons;
    for (const QString &state : states) {
        expected << state.section(QLatin1Char('|'), 0, 0);
        expectedReasons << state.section(QLatin1Char('|'), 1);
    }
    QCOMPARE(treeStates(resolver, &reasons), expected);
    for (int i = 0; i < reasons.size(); ++i) {
        QVERIFY2(expectedReasons.at(i).isEmpty() ? reasons.at(i).isEmpty()
                                                 : reasons.at(i).contains(expectedReasons.at(i)),
                 qPrintable(reasons.at(i)));
    }
    QCOMPARE(progress.last(), (QVariantList{int(states.size()), int(states.size())}));
    QCOMPARE(resolver.createdCount(), int(expected.filter(QStringLiteral("=Created")).size()));
    // The browser's model is not the resolver's to change.
    QCOMPARE(kit.connection->categoryData().size(), 1);
    QVERIFY(kit.connection->categoryData().first().isEmpty());
    if (!create)
        return;

    // The server now holds what the resolver says it made or found: a fresh look finds each of
    // them once, as the same record.
    CategoryTreeResolver again(kit.connection.get(), baseRecord, folders,
                               CategoryTreeResolver::Mode::Preview);
    QVERIFY(runResolver(again));
    for (int i = 0; i < resolver.nodes().size(); ++i) {
        const CategoryTreeResolver::Node &node = resolver.nodes().at(i);
        if (node.state == CategoryTreeResolver::State::Exists ||
            node.state == CategoryTreeResolver::State::Created)
            QCOMPARE(treeStates(again).at(i), expected.at(i).section(QLatin1Char('='), 0, 0) + "=Exists#" +
                                                  QString::number(recordId(*node.record)));
    }
}

void TestConnection::proxyDecision_data()
{
    QTest::addColumn<QString>("environment"); // "name=value" pairs separated by spaces
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("decision"); // "direct", or the proxy's kind, "host:port" and login
    const QString files = QStringLiteral("http://files.example.com/");
    const QString http = QStringLiteral("http proxy.lan:3128");
    const QString viaHttp = QStringLiteral("http_proxy=proxy.lan:3128 ");
    const auto row = [](const char *tag, const QString &environment, const QString &url,
                        const QString &decision) { QTest::newRow(tag) << environment << url << decision; };
    row("nothing set", "", files, "direct");
    row("no scheme is HTTP", "http_proxy=proxy.lan:3128", files, http);
    row("curl's default port", "http_proxy=http://proxy.lan", files, "http proxy.lan:1080");
    row("HTTP_PROXY is not read", "HTTP_PROXY=proxy.lan:3128", files, "direct");
    row("https_proxy for https", "https_proxy=proxy.lan:3128", "https://files.example.com/", http);
    row("HTTPS_PROXY for https", "HTTPS_PROXY=proxy.lan:3128", "https://files.example.com/", http);
    row("https_proxy not for http", "https_proxy=proxy.lan:3128", files, "direct");
    row("all_proxy otherwise", "all_proxy=socks5h://s.lan:9050", files, "socks5h s.lan:9050");
    row("ALL_PROXY, local names", "ALL_PROXY=socks5://s.lan", files, "socks5 s.lan:1080");
    row("the scheme's own first", "http_proxy=proxy.lan:3128 all_proxy=other.lan:1", files, http);
    row("login", "http_proxy=http://ann:p%40ss@proxy.lan:3128", files, http + " ann:p@ss");
    row("no_proxy *", viaHttp + "no_proxy=*", files, "direct");
    row("NO_PROXY *", viaHttp + "NO_PROXY=*", files, "direct");
    row("suffix", viaHttp + "no_proxy=other.org,example.com", files, "direct");
    row("suffix, leading dot", viaHttp + "no_proxy=.example.com", "http://example.com/", "direct");
    row("suffix at a dot only", viaHttp + "no_proxy=example.com", "http://notexample.com/", http);
    row("host and its port", viaHttp + "no_proxy=files.example.com:8080", "http://files.example.com:8080/",
        "direct");
    row("host, other port", viaHttp + "no_proxy=files.example.com:8080", files, http);
    row("address", viaHttp + "no_proxy=10.1.2.3", "http://10.1.2.3:8080/", "direct");
    row("network", viaHttp + "no_proxy=10.0.0.0/8", "http://10.1.2.3/", "direct");
    row("names never match addresses", viaHttp + "no_proxy=example.com", "http://10.1.2.3/", http);
    row("IPv6 as curl writes it", viaHttp + "no_proxy=fd00::5", "http://[fd00::5]/", "direct");
    row("IPv6 with a port", viaHttp + "no_proxy=[fd00::5]:8080", "http://[fd00::5]:8080/", "direct");
    row("loopback", viaHttp, "http://127.0.0.1:8080/", "direct");
    row("IPv6 loopback", viaHttp, "http://[::1]:8080/", "direct");
    row("localhost", viaHttp, "http://LocalHost/", "direct");
    row("0.0.0.0 is no loopback", viaHttp, "http://0.0.0.0/", http);
    row("a kind not spoken", "https_proxy=https://proxy.lan", "https://files.example.com/", "unusable");
}

void TestConnection::proxyDecision()
{
    QFETCH(QString, environment);
    QFETCH(QString, url);
    QHash<QString, QString> variables;
    for (const QString &pair : environment.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        variables.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    const ProxyRule::Decision decision = ProxyRule(variables).decide(QUrl(url));
    static const QStringList kinds{"direct", "http", "socks5", "unusable"};
    QString said = kinds.at(int(decision.kind));
    if (decision.kind == ProxyRule::Decision::Kind::Socks5 && decision.proxyResolves)
        said += QLatin1Char('h');
    if (!decision.host.isEmpty())
        said += QLatin1Char(' ') + decision.hostAndPort();
    if (!decision.user.isEmpty())
        said += QLatin1Char(' ') + decision.user + QLatin1Char(':') + decision.password;
    QTEST(said, "decision");
    QCOMPARE(decision.problem.isEmpty(), decision.kind != ProxyRule::Decision::Kind::Unusable);
}

void TestConnection::proxyOnBothPaths_data()
{
    QTest::addColumn<QString>("noProxy"); // %1: the server's port
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("proxyUp");
    QTest::addColumn<bool>("viaProxy");
    // 0.0.0.0 is no loopback address, yet nothing but this machine could answer for it; a name
    // only ever goes to the proxy, which never looks it up.
    QTest::newRow("loopback never") << "" << "127.0.0.1" << true << false;
    QTest::newRow("no_proxy *") << "*" << "0.0.0.0" << true << false;
    QTest::newRow("host and port excepted") << "example.invalid, 0.0.0.0:%1" << "0.0.0.0" << true << false;
    QTest::newRow("host on another port") << "0.0.0.0:1" << "0.0.0.0" << true << true;
    QTest::newRow("a name that only ends alike") << "example.invalid"
                                                 << "files.notexample.invalid" << true << true;
    QTest::newRow("the proxy refuses") << "" << "0.0.0.0" << false << true;
}

void TestConnection::proxyOnBothPaths()
{
    QFETCH(QString, noProxy);
    QFETCH(QString, host);
    QFETCH(bool, proxyUp);
    QFETCH(bool, viaProxy);
    // The proxy is a dev server too: a request it receives arrives in its log, in proxy form.
    DevServer proxy;
    DevServer server;
    QVERIFY(proxy.isRunning() && server.isRunning());
    const quint16 proxyPort = proxyUp ? proxy.port() : DevServer::freeClosedPort();
    qputenv("http_proxy", QStringLiteral("127.0.0.1:%1").arg(proxyPort).toLatin1());
    qputenv("no_proxy", noProxy.replace(QLatin1String("%1"), QString::number(server.port())).toLatin1());
    const auto unset = qScopeGuard([] {
        qunsetenv("http_proxy");
        qunsetenv("no_proxy");
    });
    ConnectionKit kit(server.port());
    kit.bookmark->setHostName(host);
    kit.connection->checkLMServer();
    // A file takes the same way, though it goes on a connection of its own.
    QTemporaryFile file;
    QVERIFY(file.open() && file.write("x") == 1 && file.flush());
    Asset *asset = kit.context.insertAsset();
    asset->setFilePath(file.fileName());
    kit.connection->setSelectedCategory(QJsonObject{{"id", 1}});
    kit.connection->setCurrentImportQueue({asset});
    kit.connection->uploadNextAsset(QStringLiteral("1"));
    QVERIFY(kit.recorder->waitFor(LMNotification::CheckedServer));
    QVERIFY(kit.recorder->waitFor(LMNotification::UploadDone));

    QList<QJsonObject> received = (viaProxy ? proxy : server).requests();
    QCOMPARE((viaProxy ? server : proxy).requests().size(), 0);
    if (!proxyUp) {
        const QString refused =
            QStringLiteral("The proxy 127.0.0.1:%1 refused the connection").arg(proxyPort);
        QCOMPARE(kit.recorder->last(LMNotification::CheckedServer).userInfo.value("failure").toString(),
                 refused);
        QCOMPARE(kit.recorder->last(LMNotification::UploadFailedAsset).userInfo.value("error").toString(),
                 refused);
        return;
    }
    QCOMPARE(received.size(), 2);
    QStringList seen;
    for (const QJsonObject &request : received)
        seen << request.value("method").toString() + QLatin1Char(' ') +
                    request.value("path").toString().section('?', 0, 0);
    const QString base =
        viaProxy ? QStringLiteral("http://%1:%2/%3").arg(host).arg(server.port()).arg(server.appPath())
                 : QLatin1Char('/') + server.appPath();
    seen.sort(); // the two go on connections of their own, in either order
    QCOMPARE(seen,
             (QStringList{"GET " + base + "/ra/abouts.json", "POST " + base + "/ra/categoryAssets.json"}));
}

void TestConnection::addressesMeanWhatTheySay_data()
{
    QTest::addColumn<QString>("host"); // %1: the server's port
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<QString>("reason"); // part of the failure's description; none: the check passes
    QTest::newRow("odd application path stays a path") << "127.0.0.1" << "a b?c#d%e" << QString();
    QTest::newRow("port and path typed into the host") << "127.0.0.1:%1/x?y#z" << "x" << "cannot be used";
    QTest::newRow("user part typed into the host") << "127.0.0.1@127.0.0.1" << "x" << "cannot contain @";
    QTest::newRow("space in the host") << "bad host name" << "x" << "cannot contain a space";
    QTest::newRow("IPv6 without brackets") << "::1" << "x" << "[::1]";
}

void TestConnection::addressesMeanWhatTheySay()
{
    QFETCH(QString, host);
    QFETCH(QString, appPath);
    QFETCH(QString, reason);
    DevServer server({"--app-path", appPath});
    QVERIFY(server.isRunning());
    ConnectionKit kit(server.port());
    kit.bookmark->setHostName(host.arg(server.port()));
    kit.bookmark->setApplicationNameURL(appPath);
    kit.connection->retrieveCategoryTypes();
    kit.connection->checkLMServer();
    QCOMPARE(kit.recorder->all().size(), 0);
    QVERIFY(kit.recorder->waitFor(LMNotification::CheckedServer));
    QVERIFY(kit.recorder->waitFor(LMNotification::RetrievedCategoryTypes));
    const QVariantMap check = kit.recorder->last(LMNotification::CheckedServer).userInfo;
    if (reason.isEmpty()) {
        QCOMPARE(check.value("server check").toInt(), 0);
        QTRY_COMPARE(server.requests().size(), 2);
        for (const QJsonObject &request : server.requests())
            QVERIFY(request.value("path").toString().startsWith(QLatin1Char('/') + appPath + QStringLiteral("/ra/")));
        return;
    }
    // Nothing reached any server.
    QCOMPARE(check.value("server check").toInt(), 1);
    QCOMPARE(server.requests().size(), 0);
    for (const QString &name : {LMNotification::CheckedServer, LMNotification::RetrievedCategoryTypes}) {
        const QString description = kit.recorder->last(name).userInfo.value("error").toMap().value("description").toString();
        QVERIFY2(description.contains(reason) && !description.contains(QLatin1String("lumaro")), qPrintable(description));
    }
}

LUMARO_TEST_MAIN(TestConnection)
#include "tst_connection.moc"
