#pragma once

// The advert service on the simulated device. Its requests run on worker threads in real time,
// while a script's waits pass in virtual time, so a script lets them finish before it goes on:
//
//   adverts wait    waits (at most 30 real seconds) until every request of the advert clients
//                   has ended and its outcome has reached the screens; prints how many still run.
//                   A pager just opened checks once its interface is in (0.2 s on): that time
//                   passes first, so its check is waited for too
//   adverts show    presents the stored adverts full-screen over the root screen, as the service
//                   would; nothing when none are stored

class AdvertDeviceCommands {
public:
    static void install();
};
