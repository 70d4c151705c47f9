-- Ardour's headless session with the LV2 on a track. BOOMCURL_MODE "create" makes the session, prints the
-- plug-in's category, its controls as Ardour holds them after adding the plug-in and after loading the
-- "Original" preset, then sets the wavefold control to 37 % and saves; "reopen" loads that session again and
-- prints the controls. BOOMCURL_SESSION is the session folder. Every line the shell checks starts with a tag.
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
local uri = "https://quillonsonic.com/plugins/boomcurl"
local folder = os.getenv("BOOMCURL_SESSION")
local mode = os.getenv("BOOMCURL_MODE")

-- The plug-in's input controls as Ardour holds them, "label=value" after the tag.
local function dump(tag, p)
  local plug = p:to_insert():plugin(0)
  local line = tag
  for j = 0, plug:parameter_count() - 1 do
    local port, ok = plug:nth_parameter(j, true)
    if not ok[2] or not plug:parameter_is_control(port) then break end
    if plug:parameter_is_input(port) then
      line = line .. " " .. plug:parameter_label(port):gsub(" ", "_") .. "=" ..
             string.format("%g", ARDOUR.LuaAPI.get_processor_param(p, j, true))
    end
  end
  print(line)
end

local function control(p, label)
  local plug = p:to_insert():plugin(0)
  for j = 0, plug:parameter_count() - 1 do
    local port, ok = plug:nth_parameter(j, true)
    if ok[2] and plug:parameter_label(port) == label then return j end
  end
  error("no control " .. label)
end

if mode == "create" then
  assert(create_session(folder, "boomcurl", 48000), "no session")
  for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.unique_id == uri then print("category " .. info.category) end
  end
  local tracks = Session:new_audio_track(2, 2, nil, 1, "Drum", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  local p = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
  assert(not p:isnil(), "BoomCurl not found")
  tracks:front():add_processor_by_index(p, 0, nil, true)
  dump("added", p)
  local plug = p:to_insert():plugin(0)
  local preset = plug:preset_by_label("Original")
  assert(preset, "no preset Original")
  assert(plug:load_preset(preset), "the preset did not load")
  dump("preset", p)
  ARDOUR.LuaAPI.set_processor_param(p, control(p, "Wavefold"), 37)
  ARDOUR.LuaAPI.usleep(200000) -- a few cycles: the plug-in takes the control's new value
  dump("edited", p)
  Session:save_state("", false, false, false, false, false)
  os.exit(0)
else
  assert(load_session(folder, "boomcurl"), "the session did not load")
  local track = Session:route_by_name("Drum")
  local p = track:nth_plugin(0)
  assert(not p:isnil(), "no plug-in on the track")
  ARDOUR.LuaAPI.usleep(200000)
  dump("reopened", p)
  os.exit(0)
end
