// How the helper answers a drawing or decoding that fails: out of resources for storage that
// cannot be had, not valid for any other of the program's errors.
#pragma once

#include <new>

#include "platform/errors/exceptions.h"

// The reply that `work` gives, or a Reply (MetafileReply, ImageReply) of the failure it raises.
template <typename Reply, typename Work>
Reply AnswerOrFailure(Work&& work) {
    Reply reply;
    try {
        return work();
    } catch (const EOutOfResources&) {
        reply.outcome = Reply::OutOfResources;
    } catch (const std::bad_alloc&) {
        reply.outcome = Reply::OutOfResources;
    } catch (const Exception&) {
        reply.outcome = Reply::NotValid;
    }
    return reply;
}
