-- Ardour's headless session tool saves a project with BoomCurl on a track, or reopens it. Settings from the
-- environment:
--   BOOMCURL_STEP    create | reopen
--   BOOMCURL_SESSION the session folder (must not exist for create)
--   BOOMCURL_PRESET  create: the label of the preset Ardour loads before the edits
-- create: Ardour loads the preset from its own preset list, then Wavefold goes to 37 % and Squash to 20 %
-- through Ardour's controls, the session runs for a while and is saved. reopen: the session is loaded,
-- runs for a while (the plug-in processes) and is saved again, so that the plug-in's state as it is then
-- lands in the session file. Both end the process themselves (os.exit), before Ardour's teardown.
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave 1K, 1/3 Oct")
local step = os.getenv("BOOMCURL_STEP")
local dir = os.getenv("BOOMCURL_SESSION")
if step == "create" then
  assert(create_session(dir, "reopen", 48000), "no session")
  local tracks = Session:new_audio_track(2, 2, nil, 1, "Drum", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  local p = ARDOUR.LuaAPI.new_plugin(Session, "BoomCurl", ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "BoomCurl not found")
  tracks:front():add_processor_by_index(p, 0, nil, true)
  local plugin = p:to_insert():plugin(0)
  local preset = plugin:preset_by_label(os.getenv("BOOMCURL_PRESET"))
  assert(preset, "no preset " .. os.getenv("BOOMCURL_PRESET"))
  assert(plugin:load_preset(preset), "the preset did not load")
  ARDOUR.LuaAPI.usleep(300000)
  ARDOUR.LuaAPI.set_processor_param(p, 0, 0.37) -- Wavefold 37 %
  ARDOUR.LuaAPI.set_processor_param(p, 2, 0.20) -- Squash 20 %
else
  assert(load_session(dir, "reopen"), "no session")
end
ARDOUR.LuaAPI.usleep(1000000)
Session:save_state("", false, false, false, false, false)
print("saved")
os.exit(0)
