// Probe movies run by `vesper --headless --trace`: what version-5 and version-6 movies
// see of the globals and classes the bootstrap builds (types, visible names, which
// properties can be assigned, enumerated and deleted) and one call of every method of
// the core classes. The movies print nothing that depends on the time zone or on classes
// whose behaviour lives elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "movies/fixtures.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;

// Runs one fixture movie through the vesper binary and hands back everything it printed, so each
// test checks the whole trace with a single string comparison and a failure shows the full
// difference.
std::string Probe(const std::string& fixture) {
  // The command line joins the fixed flags and the fixture's movie path with single spaces, and
  // --frames 1 stops the player after one frame, so every probe line must come from the first
  // frame's actions.
  auto r = RunProgram("vesper", "--headless --trace --frames 1 " + FixtureMoviePath(fixture));
  // EXPECT rather than ASSERT: a nonzero exit status is reported along with the printed output,
  // but the function still returns that output, so the caller's comparison also runs and shows
  // which line went wrong.
  EXPECT_EQ(r.status, 0) << r.output;
  // The text is returned exactly as printed, trailing newline included, which is why both expected
  // strings end with a line break before the closing delimiter.
  return r.output;
}

// Version 5: the names the bootstrap marks for version 6 are missing, globals and
// prototype methods alike (Function, setInterval, Stage, System, LoadVars, Button, the
// media classes; watch, call, getDepth, the drawing methods, the broadcaster members);
// split follows the older rules; read-only and undeletable members hold.
TEST(BootstrapProbe, Version5SeesItsOwnNames) {
  // Each line starts with a label and then values separated by spaces. In a count such as
  // "MovieClip.prototype 24/37", the first number is how many of the checked names were found, and
  // those names follow. Here 24 names are listed out of 37 checked. "functions 0/2 " keeps its
  // trailing space because the list after the count is empty. The raw-string delimiter lets
  // quotes, percent signs and brackets pass through literally.
  EXPECT_EQ(Probe("probe_globals_v5"), R"probe(factories ZXnative:function ZXconstructor:function ZXSetNative:function ZXSetPropFlags:function
values NaN:number Infinity:number Math:object Selection:object Mouse:object Key:object Stage:undefined Accessibility:undefined System:undefined
functions escape:function unescape:function parseInt:function parseFloat:function trace:function updateAfterEvent:function isNaN:function isFinite:function setInterval:undefined clearInterval:undefined
core Object:function Function:undefined Number:function Boolean:function Date:function String:function Array:function ZxBroadcaster:function _global:undefined
classes MovieClip:function Sound:function XMLNode:function XML:function LoadVars:undefined XMLSocket:function Color:function Button:undefined TextField:undefined TextFormat:undefined Video:undefined
media NetConnection:undefined NetStream:undefined Camera:undefined Microphone:undefined SharedObject:undefined LocalConnection:undefined
Object.prototype 3/9 valueOf,toString,toLocaleString
functions 0/2 
MovieClip.prototype 24/37 attachMovie,swapDepths,localToGlobal,globalToLocal,hitTest,getBounds,getBytesTotal,getBytesLoaded,play,stop,nextFrame,prevFrame,gotoAndPlay,gotoAndStop,duplicateMovieClip,removeMovieClip,startDrag,stopDrag,createTextField,meth,getURL,loadMovie,loadVariables,unloadMovie
Sound.prototype 9/16 getPan,getTransform,getVolume,setPan,setTransform,setVolume,stop,attachSound,start
Date.prototype 4/4 getFullYear,getUTCFullYear,setUTCMilliseconds,valueOf
Key 4/8 getAscii,getCode,isDown,isToggled
XMLSocket.prototype 4/4 connect,send,close,onData
Object [object Object] [object Object] undefined undefined
Number ff true NaN
String HELLO e ell AB
split 2 1 1
Array 1,2,3 321
Math 4 -2 Infinity
Date 1999
globals a%20b 26 true
access 3.14159265358979 32 null false false false
enumerated 0
)probe");
}

// Version 6: every global and class, every method the bootstrap attaches, and a for-in
// over the global object, Object.prototype or Math listing nothing.
TEST(BootstrapProbe, Version6SeesEverything) {
  // The denominators differ from version 5 (MovieClip.prototype 39 here, 37 there), so the two
  // movies check different name sets. Numbers print with 15 significant digits, as in
  // 3.14159265358979 and 1.79769313486232e+308. The system line lists members of System, so any
  // new member of the capabilities or security objects changes this line and the test.
  EXPECT_EQ(Probe("probe_globals_v6"), R"probe(factories ZXnative:function ZXconstructor:function ZXSetNative:function ZXSetPropFlags:function
values NaN:number Infinity:number Math:object Selection:object Mouse:object Key:object Stage:object Accessibility:object System:object
functions escape:function unescape:function parseInt:function parseFloat:function trace:function updateAfterEvent:function isNaN:function isFinite:function setInterval:function clearInterval:function
core Object:function Function:function Number:function Boolean:function Date:function String:function Array:function ZxBroadcaster:function
classes MovieClip:function Sound:function XMLNode:function XML:function LoadVars:function XMLSocket:function Color:function Button:function TextField:function TextFormat:function Video:function
media NetConnection:function NetStream:function Camera:function Microphone:function SharedObject:function LocalConnection:function
system System.capabilities:object System.capabilities.Query:undefined System.Product:function System.ShowSettings:function System.security:object System.security.allowDomain:function
Object.prototype 9/9 watch,unwatch,addProperty,valueOf,toString,hasOwnProperty,isPrototypeOf,isPropertyEnumerable,toLocaleString
Function.prototype 2/2 call,apply
Date.prototype 38/38 getFullYear,getYear,getMonth,getDate,getDay,getHours,getMinutes,getSeconds,getMilliseconds,setFullYear,setMonth,setDate,setHours,setMinutes,setSeconds,setMilliseconds,getTime,setTime,getTimezoneOffset,toString,setYear,getUTCFullYear,getUTCYear,getUTCMonth,getUTCDate,getUTCDay,getUTCHours,getUTCMinutes,getUTCSeconds,getUTCMilliseconds,setUTCFullYear,setUTCMonth,setUTCDate,setUTCHours,setUTCMinutes,setUTCSeconds,setUTCMilliseconds,valueOf
MovieClip.prototype 39/39 attachMovie,swapDepths,localToGlobal,globalToLocal,hitTest,getBounds,getBytesTotal,getBytesLoaded,attachAudio,attachVideo,getDepth,setMask,play,stop,nextFrame,prevFrame,gotoAndPlay,gotoAndStop,duplicateMovieClip,removeMovieClip,startDrag,stopDrag,createEmptyMovieClip,beginFill,beginGradientFill,moveTo,lineTo,curveTo,lineStyle,endFill,clear,createTextField,meth,getURL,loadMovie,loadVariables,unloadMovie,useHandCursor,enabled
Sound.prototype 16/16 getPan,getTransform,getVolume,setPan,setTransform,setVolume,stop,attachSound,start,getDuration,setDuration,getPosition,setPosition,loadSound,getBytesLoaded,getBytesTotal
XML.prototype 17/17 cloneNode,removeNode,insertBefore,appendChild,hasChildNodes,toString,createElement,createTextNode,parseXML,load,send,sendAndLoad,onLoad,onData,getBytesLoaded,getBytesTotal,addRequestHeader
LoadVars.prototype 11/11 load,send,sendAndLoad,decode,getBytesLoaded,getBytesTotal,toString,onLoad,onData,addRequestHeader,contentType
TextField.prototype 10/10 replaceSel,getTextFormat,setTextFormat,removeTextField,getNewTextFormat,setNewTextFormat,getDepth,addListener,removeListener,broadcastMessage
listeners 8/8 getAscii,getCode,isDown,isToggled,addListener,removeListener,broadcastMessage,_listeners
NetStream.prototype 11/11 publish,play,receiveAudio,receiveVideo,pause,seek,close,attachAudio,attachVideo,send,setBufferTime
media 4/4 getLocal,getRemote,deleteAll,getDiskUsage
Accessibility 3/3 isActive,sendEvent,updateProperties
constants 32 46 20 3.14159265358979 1.79769313486232e+308 4.94065645841247e-324 -Infinity
prototypes true application/x-www-form-urlencoded true
access PI:-- MAX_VALUE:-- toString:w- escape:w- SPACE:-- target:-- contentType:w-
deletes false false false false false true undefined
Object 1 [object Object] [object Object] true false true true false object 1
watch 20 3 6 boolean
Function c12 a34 [type Function]
Number 255 ff 11111111 0.5 12 0 object
Boolean true false false undefined
String Hello, World|Hello, World|HELLO, WORLD|hello, world|o|72|Hello, World!1|4|8|8|World|, |2|Wor|Hi|3
split 1 2 a-b-c 1 a+b
Array 5 4 3125789 3 4 12 0-1-2-5 0,1,2,5
splice 12 0xyz5 5zyx0 3 2
sort 1,10,9 1,9,10 abc
Math 2 1 3 Infinity -Infinity 0 1 0 0 1 0 4 -2 3 -2 -1 0 0 0 1024 NaN
random true
Date 2001 101 1 3 6 4 5 6 7 number true
set 2002-11-31 23:59:58.999 Tue Dec 31 23:59:58
setYear 1999 1999
UTC 946729815250 2000 100 0 1 6 12 30 15 250
setUTC 1276563723004 0 1970 Invalid Date
globals a%20b%26c a b cz 26 15 19 12 NaN 255 35 true false undefined
intervals 1 2 undefined
broadcaster true true true 2
removed true false
heard 2a1a1b
)probe");
}

}  // namespace
}  // namespace vesper
