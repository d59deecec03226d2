// When the record file of an edit goes to the disk: before the edit returns
// (what a user saw saved is on the disk), or at the caller's own flush once a
// run of edits is done (a form's several settings, the records a window
// gives what lacks one), so that the run costs one flush.
#pragma once

enum class EditFlush { Now, Later };
