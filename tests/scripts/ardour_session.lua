-- Ardour's headless session: a stereo track fed by the dummy backend's sines, BoomCurl inserted (unless
-- BOOMCURL_PLUGIN is "none"), two seconds exported as 32-bit float WAV. Settings come from the environment:
--   BOOMCURL_PLUGIN  none | mix0 | original | release
--   BOOMCURL_SESSION the session folder (must not exist), BOOMCURL_OUT the export folder
--   BOOMCURL_EXPORT_PRESET the id of the export preset to use (a 32-bit float WAV one)
-- Every mode ends the process itself with exit status 0 (os.exit), before Ardour closes the session. Ardour
-- 7.3 now and then corrupts its heap around an export, with or without a plug-in, and the damage shows
-- wherever memory is freed next: in the end of the export, in the session's teardown (the export's
-- channels), or in whatever the script frees after the export. So the export modes do not release the
-- plug-in, and "release" checks the plug-in's end in a session without an export: with the "Original"
-- settings it processes the inputs for a second, is taken off the track and released, and the script
-- prints "plug-in released" before it ends.
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
-- A fixed sine on each input (the plain "Sine Wave" device picks new frequencies every run), so that the runs
-- with the plug-in see the signal the run without it exported.
backend:set_device_name("Sine Wave 1K, 1/3 Oct")
local s = create_session(os.getenv("BOOMCURL_SESSION"), "boomcurl", 48000)
assert(s, "no session")
-- The returned list is kept for the whole script; the track is taken from it.
local tracks = Session:new_audio_track(2, 2, nil, 1, "Drum", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
track:input():disconnect_all(nil)
track:input():audio(0):connect("system:capture_1")
track:input():audio(1):connect("system:capture_2")
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local mode = os.getenv("BOOMCURL_PLUGIN")
local p
if mode ~= "none" then
  p = ARDOUR.LuaAPI.new_plugin(Session, "BoomCurl", ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "BoomCurl not found")
  track:add_processor_by_index(p, 0, nil, true)
  -- Normalised values, by the plug-in's parameter order.
  ARDOUR.LuaAPI.set_processor_param(p, 0, 0.8) -- Wavefold 80 %
  ARDOUR.LuaAPI.set_processor_param(p, 2, 0.5) -- Squash 50 %
  if mode == "mix0" then
    ARDOUR.LuaAPI.set_processor_param(p, 8, 0.0) -- Mix 0 %
  else
    -- The rest of the "Original" program: tone on at 8.8 kHz (a logarithmic 1.5 to 16 kHz range), soft
    -- clipper on.
    ARDOUR.LuaAPI.set_processor_param(p, 6, 1.0)
    ARDOUR.LuaAPI.set_processor_param(p, 7, math.log(8800 / 1500) / math.log(16000 / 1500))
    ARDOUR.LuaAPI.set_processor_param(p, 10, 1.0)
  end
  print("latency " .. p:signal_latency())
end

if mode == "release" then
  ARDOUR.LuaAPI.usleep(1000000)
  -- Off the track (which drops the track's references), then the script's own reference, collected: the
  -- plug-in is destroyed here, at a known point.
  assert(track:remove_processor(p, nil, true) == 0, "the plug-in could not be removed")
  p = nil
  collectgarbage()
  collectgarbage()
  print("plug-in released")
  os.exit(0)
end

local e = Session:simple_export()
assert(e:set_preset(os.getenv("BOOMCURL_EXPORT_PRESET")), "the export preset was not found")
e:set_name("export")
e:set_folder(os.getenv("BOOMCURL_OUT"))
e:set_range(0, 48000 * 2)
assert(e:check_outputs(), "no outputs to export")
print("export " .. tostring(e:run_export()))
os.exit(0)
