// Whether any allocation of the process has failed. cairo does not always pass on
// a failure of memory: where it runs short while it ends a document (the subsets of
// the face), it writes the document without them and reports success. The filter
// therefore takes a document as whole only when no allocation failed on the way.
#pragma once

namespace pdf {

// True once malloc, calloc or realloc has returned null for a request of bytes,
// from any library of the process. Always false where the watch is not built in (a
// build with the address sanitizer, whose allocator stands in the way).
bool anAllocationFailed();

}  // namespace pdf
