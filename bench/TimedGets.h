#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

// Seconds for `count` GETs of `request` through `manager`, `inFlight` at a time, each started as
// another ends; failed ones are added to `failures` when given.
inline double timeGets(QNetworkAccessManager &manager, const QNetworkRequest &request, int count, int inFlight,
                       int *failures = nullptr) {
  QEventLoop loop;
  int started = 0, done = 0;
  std::function<void()> next = [&] {
    QNetworkReply *reply = manager.get(request);
    ++started;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
      benchmark::DoNotOptimize(reply->readAll());
      if (failures && reply->error() != QNetworkReply::NoError) ++*failures;
      reply->deleteLater();
      if (++done == count)
        loop.quit();
      else if (started < count)
        next();
    });
  };
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < inFlight; ++i)
    next();
  loop.exec();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
