// What a refused result says, for the messages of failed expectations.
#pragma once

#include "base/refusal.h"

#include <string>

template <typename T> std::string whyRefused(const fringel::Refusable<T>& result) {
    return result.refused() ? result.refusal().message : std::string();
}
