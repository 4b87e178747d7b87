// PAPPL 1.3.1 browses DNS-SD for devices (the PAPPL-Find-Devices operation, PAPPL's own device
// listing) without checking that it reached the avahi daemon: with no daemon running it hands a
// null client to avahi_service_browser_new, whose assertion then aborts the whole server. This
// program's own definition of that call stands in front of the library's (it is exported, so the
// dynamic linker binds PAPPL's calls to it): a null client finds nothing, as no daemon would; any
// other call goes to the library unchanged.
#include <avahi-client/lookup.h>
#include <dlfcn.h>

extern "C" AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface,
                                                          AvahiProtocol protocol, const char* type,
                                                          const char* domain, AvahiLookupFlags flags,
                                                          AvahiServiceBrowserCallback callback,
                                                          void* userdata) {
  if (client == nullptr) return nullptr;
  using Browse = AvahiServiceBrowser* (*)(AvahiClient*, AvahiIfIndex, AvahiProtocol, const char*,
                                          const char*, AvahiLookupFlags, AvahiServiceBrowserCallback, void*);
  static const Browse library = reinterpret_cast<Browse>(dlsym(RTLD_NEXT, "avahi_service_browser_new"));
  return library != nullptr ? library(client, interface, protocol, type, domain, flags, callback, userdata)
                            : nullptr;
}
