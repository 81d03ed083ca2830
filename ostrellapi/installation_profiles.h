// The default profiles of Firefox's installations: since Firefox 67 each installation has its
// own, named in profiles.ini by a section "Install" followed by the installation's hash.
#pragma once

#include "default_profile.h"
#include "profile_folder.h"
#include "profile_sections.h"

namespace ostrell {

// Folders already looked in, so that each is looked in once. Folders are the same when their
// texts are, but for the case of ASCII letters, "/" against "\" and separators at their end.
class FolderSet {
public:
    bool Contains(const NarrowString& folder) const;
    // False when no memory could be had.
    bool Add(const NarrowString& folder);

private:
    NarrowString folders_;  // each one followed by a line break, which no folder holds
};

// Asks `look` about the default profile of every installation in turn, in the order of the
// file, and answers yes at its first yes. The installations are the sections of `profiles`
// (profiles.ini, read) whose names begin with "Install" and go on, or, when it has none and its
// [General] has no "Version" (an older Firefox rewrote the file), the sections of installs.ini
// beside it. An installation's "Default" names its profile by Firefox's descriptor: the first
// section Profile0, Profile1, ... (up to the first that has no "IsRelative", passing over those
// without a "Path" or a "Name") whose folder has that descriptor is its profile; when none has,
// the installation has no default profile. Folders in `looked` are not asked about again, and
// each one asked about is added. Memory that can't be had is a no for that installation, and
// for all of installs.ini when its sections can't be read.
using ProfileLook = bool (*)(const ProfileFolder& folder);
bool AnyInstallationProfile(const ProfileList& list, const ProfileSections& profiles,
                            FolderSet& looked, ProfileLook look);

}  // namespace ostrell
