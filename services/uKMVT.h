#pragma once
// The facade of the form service: each operation makes one service object, runs the operation of the same
// name on it with the arguments unchanged, frees it and answers its text. Nothing is kept between calls.
#include <functional>
#include <string>

#include "services/uKMVTStruct.h"

class TCallTeardown;
class TConnectionPool;
class TKMVTStructObj;
class TInvokableRegistry;

class TKMVTStruct final : public KMVTStruct {
public:
    // The program folder every call's session object resolves its files under (empty: the running
    // program's folder), and the connection pool its database session connects through (none: a
    // connection of its own).
    // With `teardown`, each call's service object and its database session go there once the answer is
    // made, instead of before the answer (not owned).
    explicit TKMVTStruct(std::string programFolder = std::string(), TConnectionPool* pool = nullptr,
                         TCallTeardown* teardown = nullptr)
        : programFolder_(std::move(programFolder)), pool_(pool), teardown_(teardown) {}
#define QO_KMVT_SUFFIX override
    QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_DECLARE1, QO_KMVT_DECLARE2)
#undef QO_KMVT_SUFFIX

private:
    std::string Run(const std::function<std::string(TKMVTStructObj&)>& op) const;
    std::string programFolder_;
    TConnectionPool* pool_;
    TCallTeardown* teardown_;
};

// Registers the facade as the class of KMVTStruct: each call makes a fresh facade for `programFolder` and
// `pool`, with the call's teardown.
void RegisterKMVTStructClass(TInvokableRegistry& registry, const std::string& programFolder,
                             TConnectionPool* pool = nullptr);
