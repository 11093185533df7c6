# Unity builds (CMAKE_UNITY_BUILD, on in the presets and in `make release`) compile a target's sources a
# batch at a time as one file, so the standard and test headers are read once a batch instead of once a
# file. Two files of one target that each define a file-local name of the same spelling (a fixture, a
# helper in an anonymous namespace, a file-scope constant) cannot share a batch: the files below are
# those that repeat such a name, and each is compiled alone. A new file that clashes fails to compile in
# a unity build with "redefinition of"; add it here, or give the name a spelling of its own.
set(ZZ_UNITY_ALONE
  ads/adnet/ADNIntrinsicImages.cpp
  ads/richmedia/RMBannerView.cpp
  diagnostics/analytics/UsageFileCache.cpp
  diagnostics/analytics/UsageImageCache.cpp
  diagnostics/xml/XMLDOMElement.cpp
  engine/RAZStatsManagerLocation.cpp
  engine/shell/ZirezudizDelegateDetectors.cpp
  engine/shell/ZirezudizDelegateLock.cpp
  engine/shell/ZirezudizDelegatePrompts.cpp
  model/DayStore.cpp
  platform/device/DeviceCommands.cpp
  platform/device/gps/GpxTrack.cpp
  platform/device/tools/GpxGenerator.cpp
  platform/foundation/BinaryPropertyList.cpp
  platform/foundation/FileManager.cpp
  platform/foundation/Keychain.cpp
  platform/foundation/KeyedArchiver.cpp
  platform/foundation/KeyedUnarchiver.cpp
  platform/foundation/Locale.cpp
  platform/foundation/UserDefaults.cpp
  platform/foundation/XmlPropertyList.cpp
  platform/foundation/XmlPropertyListWriter.cpp
  platform/mail/MessageComposeViewController.cpp
  screens/more/BuyController.cpp
  screens/more/GMPGPSSettingsController.cpp
  screens/more/MoreControllerActions.cpp
  screens/more/MoreControllerPages.cpp
  screens/more/MoreControllerPickers.cpp
  screens/more/PlayerPages.cpp
  screens/more/RAZAccelSettingsController.cpp
  screens/workout/RAZMapValues.cpp
  screens/workout/TodaysGoalController.cpp
  sharing/RAZReportsAndExport.cpp
  sharing/RAZReportsAndExportFiles.cpp
  sharing/TwitMessageFacebook.cpp
  sharing/TwitMessageTwitter.cpp
  sharing/facebook/FBDialog.cpp
  tests/ads/AdvertCacheTest.cpp
  tests/ads/AdvertPagerTest.cpp
  tests/ads/AdvertWorkerTest.cpp
  tests/ads/BannerRotationTest.cpp
  tests/ads/MessageCheckTest.cpp
  tests/ads/RichMediaBannerTest.cpp
  tests/ads/RichMediaTest.cpp
  tests/ads/TrackingTest.cpp
  tests/ads/adnet/AdnClickTest.cpp
  tests/ads/adnet/AdnFullScreenTest.cpp
  tests/engine/RAZStatsManagerLocationTest.cpp
  tests/model/DayTest.cpp
  tests/model/LapTest.cpp
  tests/network/AnalyticsUploadTableTest.cpp
  tests/network/FacebookRequestTableTest.cpp
  tests/platform/device/LayoutCheckTest.cpp
  tests/platform/device/ScreenTest.cpp
  tests/platform/device/TimeChangeMonitorTest.cpp
  tests/platform/device/TouchScriptTest.cpp
  tests/platform/device/gps/GpxTrackTest.cpp
  tests/platform/foundation/CalendarTest.cpp
  tests/platform/foundation/GrowingArchiveTest.cpp
  tests/platform/foundation/KeyedArchiverTest.cpp
  tests/platform/foundation/KeyedUnarchiverTest.cpp
  tests/platform/foundation/NotificationCenterTest.cpp
  tests/platform/foundation/PropertyListOutsideTest.cpp
  tests/platform/foundation/RunLoopTest.cpp
  tests/platform/graphics/ImageTest.cpp
  tests/platform/ui/AnimationTest.cpp
  tests/platform/ui/ApplicationTest.cpp
  tests/platform/ui/ControllerTest.cpp
  tests/platform/ui/PickerViewTest.cpp
  tests/platform/ui/ProximitySensorTest.cpp
  tests/platform/web/NavigationTest.cpp
  tests/platform/web/ScrollingTest.cpp
  tests/screens/history/HistoryExportTest.cpp
  tests/screens/more/MoreControllerTest.cpp
  tests/screens/workout/MeterButtonsTest.cpp
  tests/sharing/zip/ZPFileArchiveTest.cpp
  tests/sharing/zip/ZPOutsideCheckTest.cpp
  tests/sharing/zip/ZPReportsTest.cpp
)

# Marks those of the given sources (relative to the current source folder) that are on the list.
function(zz_unity_alone)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    if(path IN_LIST ZZ_UNITY_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
