#pragma once
// Ids and names of the resources built into Korvel.exe (korvel.rc). Shared by the resource
// script and the C++ code, so only preprocessor definitions belong here.

// The application icon: LoadIconW(instance, MAKEINTRESOURCEW(IDI_KORVEL)).
#define IDI_KORVEL 1

// The images are RCDATA resources named after their files. The resource compiler stores
// string names in upper case, which is how FindResourceW(instance, name, RT_RCDATA) finds
// them; the same names are the files read from the current folder when one is missing.
#define RES_SPLASH_GIF L"KLSPLASHANIMATED.GIF"
#define RES_LOADER_GIF L"RED_LOADER.GIF"
#define FILE_SPLASH_GIF L"KLSplashAnimated.gif"
#define FILE_LOADER_GIF L"red_loader.gif"
