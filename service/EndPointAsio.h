#pragma once
// The Asio and Beast headers of the REST endpoint's units, configured alike in each of them.
//
// Each io_context here is run by one thread only (the listener's, or its connection's), and
// what other threads post goes through the scheduler's mutex, so Asio's memory fences around
// handlers buy nothing; without them ThreadSanitizer, which does not model fences, can follow.
// The setting changes inline code, so every unit that uses Asio includes it through here.
#define BOOST_ASIO_DISABLE_FENCED_BLOCK 1

#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace endpoint {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Beast of this Boost speaks boost::string_view.
inline std::string_view View(beast::string_view AText) { return {AText.data(), AText.size()}; }

}  // namespace endpoint
