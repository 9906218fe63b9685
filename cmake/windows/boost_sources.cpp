// The compiled parts of Boost.JSON and Boost.URL for the Windows build, which has Debian's Boost
// headers but no Boost libraries built for Windows.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
