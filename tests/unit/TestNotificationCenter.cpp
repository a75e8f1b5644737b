/*
 * Checks a notification center that calls handlers by name, inside post itself, in the order they
 * were registered. Each test uses its own center and QObject receivers, whose handlers append to a
 * local list or counter that is compared after each post. Half of the tests change the set of
 * observers between posts or from inside a handler, where order and lifetime matter most.
 */
#include "events/NotificationCenter.h"

#include <QObject>
#include <QTest>
#include <memory>

class TestNotificationCenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One receiver may hold registrations under several names, and the handler for "other" stays
    // silent here.
    void deliversSynchronouslyInRegistrationOrder()
    {
        NotificationCenter center;
        QObject first;
        QObject second;
        QStringList calls;
        center.addObserver(&first, "name",
                           [&](const QVariant &object) { calls << "first:" + object.toString(); });
        center.addObserver(&second, "name",
                           [&](const QVariant &object) { calls << "second:" + object.toString(); });
        center.addObserver(&first, "other", [&](const QVariant &) { calls << "other"; });

        center.post("name", QString("id-1"));
        // Delivered before post returns.
        QCOMPARE(calls, (QStringList{"first:id-1", "second:id-1"}));
        // Without an object the handlers get a variant whose text is empty, hence "first:" with
        // nothing after the colon.
        center.post("name");
        QCOMPARE(calls, (QStringList{"first:id-1", "second:id-1", "first:", "second:"}));
        center.post("nobody listens");
        QCOMPARE(calls.size(), 4);
    }

    // The first post gives "a" and, nested inside it, "b"; the second post adds the last "b". A
    // queue would also give this order, but the nested call needs no event loop.
    void postsInPostingOrder()
    {
        NotificationCenter center;
        QObject receiver;
        QStringList calls;
        center.addObserver(&receiver, "a", [&](const QVariant &) {
            calls << "a";
            // A post from inside a handler is delivered at once, too.
            center.post("b");
        });
        center.addObserver(&receiver, "b", [&](const QVariant &) { calls << "b"; });
        center.post("a");
        center.post("b");
        QCOMPARE(calls, (QStringList{"a", "b", "b"}));
    }

    // One call drops the receiver's registrations under both names, while another receiver of "a"
    // keeps its own.
    void removeObserverRemovesEveryRegistration()
    {
        NotificationCenter center;
        QObject gone;
        QObject stays;
        int goneCalls = 0;
        int staysCalls = 0;
        center.addObserver(&gone, "a", [&](const QVariant &) { ++goneCalls; });
        center.addObserver(&gone, "b", [&](const QVariant &) { ++goneCalls; });
        center.addObserver(&stays, "a", [&](const QVariant &) { ++staysCalls; });
        center.removeObserver(&gone);
        center.post("a");
        center.post("b");
        QCOMPARE(goneCalls, 0);
        QCOMPARE(staysCalls, 1);
        QCOMPARE(center.observerCount("a"), 1);
        QCOMPARE(center.observerCount("b"), 0);
        // Removing what is not registered changes nothing.
        center.removeObserver(&gone);
        center.removeObserver(nullptr);
        center.post("a");
        QCOMPARE(staysCalls, 2);
    }

    // The receiver is destroyed without removeObserver. The center has to notice this itself, and
    // its count falls to 0 too.
    void destroyedReceiverStopsReceiving()
    {
        NotificationCenter center;
        int calls = 0;
        auto receiver = std::make_unique<QObject>();
        center.addObserver(receiver.get(), "a", [&](const QVariant &) { ++calls; });
        center.post("a");
        receiver.reset();
        center.post("a");
        QCOMPARE(calls, 1);
        QCOMPARE(center.observerCount("a"), 0);
    }

    void removalDuringAPost_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("removeObserver") << false;
        QTest::newRow("destroyed") << true;
    }

    // The first handler takes away the receiver that is next in line while the post is under way.
    // That receiver must be skipped in the same post, not just from the next one on. In the second
    // post the handler repeats its removal, which then finds nothing to remove.
    void removalDuringAPost()
    {
        QFETCH(bool, destroy);
        NotificationCenter center;
        QObject first;
        auto later = std::make_unique<QObject>();
        QStringList calls;
        center.addObserver(&first, "a", [&](const QVariant &) {
            calls << "first";
            if (destroy) {
                later.reset();
            } else {
                center.removeObserver(later.get());
            }
        });
        center.addObserver(later.get(), "a", [&](const QVariant &) { calls << "later"; });
        center.post("a");
        QCOMPARE(calls, QStringList{"first"});
        center.post("a");
        QCOMPARE(calls, (QStringList{"first", "first"}));
    }

    // The registration goes away while its own handler is still running, so the center must cope
    // with its list changing under it.
    void observerRemovingItselfDuringItsCall()
    {
        NotificationCenter center;
        QObject receiver;
        int calls = 0;
        center.addObserver(&receiver, "a", [&](const QVariant &) {
            ++calls;
            center.removeObserver(&receiver);
        });
        center.post("a");
        center.post("a");
        QCOMPARE(calls, 1);
    }

    // A handler added during a post is not part of that post. The size check adds it once: in the
    // second post "outer" makes the size 2, so nothing more is registered, and "added" then runs
    // as the third entry.
    void observerAddedDuringAPostWaitsForTheNext()
    {
        NotificationCenter center;
        QObject receiver;
        QStringList calls;
        center.addObserver(&receiver, "a", [&](const QVariant &) {
            calls << "outer";
            if (calls.size() == 1) {
                center.addObserver(&receiver, "a", [&](const QVariant &) { calls << "added"; });
            }
        });
        center.post("a");
        QCOMPARE(calls, QStringList{"outer"});
        center.post("a");
        QCOMPARE(calls, (QStringList{"outer", "outer", "added"}));
    }

    // Comparing addresses shows that both calls return the same object, not equal copies.
    void defaultCenterIsOne()
    {
        QCOMPARE(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    }
};

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "TestNotificationCenter.moc"
