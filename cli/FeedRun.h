#pragma once

class MarketFeed;

// The event loop of a command that shows a market feed; what it shows is
// connected to the feed's signals beforehand.
namespace FeedRun {

// One fetch: runs until it has ended and the alert check of its snapshot has
// run. 0 after a snapshot, 1 after a failed fetch.
int once(MarketFeed &feed);

// Fetches now and then at every interval, until the event loop ends.
// Failures are shown and the command goes on.
int watching(MarketFeed &feed);

} // namespace FeedRun
