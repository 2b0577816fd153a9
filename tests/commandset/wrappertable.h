// Every wrapper with the request it must send and an answer that it must accept.
#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

#include "devicelink/devicelink.h"

struct WrapperCase {
    enum Kind { SendOnly, Ack, Query };

    const char *name;
    Kind kind;
    std::function<int(HANDLE *, Packet *)> call;
    QByteArray request;      // dataCode + payload, as hex
    int answerCode;          // an answer it accepts
    QByteArray answerPayload;
};

const QList<WrapperCase> &wrapperCases();
