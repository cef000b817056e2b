# The WebView2 SDK for the Windows desktop program, restored with `dotnet restore` at configure
# time from the pinned restore project into the build folder (a second configure finds it there).
# Sets WEBVIEW2_INCLUDE_DIR, WEBVIEW2_LOADER_DLL and WEBVIEW2_LICENSE.
set(WEBVIEW2_VERSION 1.0.3719.77)
set(webview2_packages ${CMAKE_BINARY_DIR}/nuget-packages)
set(webview2_root ${webview2_packages}/microsoft.web.webview2/${WEBVIEW2_VERSION})
if(NOT EXISTS ${webview2_root}/build/native/include/WebView2.h)
  find_program(MORVENLINE_DOTNET dotnet)
  if(NOT MORVENLINE_DOTNET)
    message(FATAL_ERROR "The Windows desktop program needs the .NET SDK (dotnet) to restore the "
      "WebView2 SDK; configure with -DMORVENLINE_BUILD_WINDOWS_GUI=OFF to build the core alone.")
  endif()
  execute_process(
    COMMAND ${MORVENLINE_DOTNET} restore ${CMAKE_SOURCE_DIR}/cmake/webview2-sdk/webview2-sdk.csproj
      -p:MorvenlinePackages=${webview2_packages} -p:BaseIntermediateOutputPath=${CMAKE_BINARY_DIR}/webview2-sdk-obj/
      --nologo
    RESULT_VARIABLE restored OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
  if(NOT restored EQUAL 0 OR NOT EXISTS ${webview2_root}/build/native/include/WebView2.h)
    message(FATAL_ERROR "Restoring the WebView2 SDK ${WEBVIEW2_VERSION} failed:\n${restore_output}")
  endif()
endif()
set(WEBVIEW2_INCLUDE_DIR ${webview2_root}/build/native/include)
set(WEBVIEW2_LOADER_DLL ${webview2_root}/build/native/x64/WebView2Loader.dll)
set(WEBVIEW2_LICENSE ${webview2_root}/LICENSE.txt)
