// Stand-ins for the share job and the package it builds, made on demand.
#pragma once

namespace jorv::ui {

struct SharePackage { };

class ShareJob {
public:
    ShareJob() = default;
    ShareJob(const ShareJob&) = delete;
    ShareJob& operator=(const ShareJob&) = delete;
};

} // namespace jorv::ui
