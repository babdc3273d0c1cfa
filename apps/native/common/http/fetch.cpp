/*
 * Builds the buffered get on top of each fetcher's streamed transfer by appending every chunk to
 * the response body, and formats the default over-limit message.
 */
#include "http/fetch.h"

namespace quorvel::http {

Result<Response> Fetcher::get(const Request& request) {
    Response response;
    BodySink collect = [&](std::string_view chunk) -> Result<void> {
        response.body.append(chunk);
        return {};
    };
    response.status = TRY(get_streamed(request, collect));
    return response;
}

std::string over_limit_message(const Request& request) {
    if (request.over_limit_error)
        return *request.over_limit_error;
    return "response body is larger than " + std::to_string(request.body_limit.value_or(0)) + " bytes";
}

}
