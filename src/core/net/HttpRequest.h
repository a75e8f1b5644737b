#pragma once

#include "net/HttpClient.h"

#include <QDeadlineTimer>
#include <QUrl>
#include <chrono>

// One GET from HttpClient::get() to its handler, across redirects and a
// retry: what it asks for, whom to tell, and until when.
struct HttpRequest
{
    QUrl url;
    HttpClient::SuccessHandler onSuccess;
    HttpClient::FailureHandler onFailure;
    QDeadlineTimer deadline;
    std::chrono::milliseconds deadlineLength{0};
    qint64 bodyLimit = 0;
    int redirects = 0;
    bool retried = false;
};
